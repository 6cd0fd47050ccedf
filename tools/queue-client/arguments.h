#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qfw::queueclient {

// The command line: a command, its positional arguments and its --name value options (a few
// options are flags that take no value). Every misuse throws Failure(Usage).
class Arguments {
  public:
    Arguments(int argc, wchar_t** argv);

    const std::wstring& Command() const { return command_; }

    // Checks the count of positional arguments and that only the named options were given.
    void Expect(std::size_t minPositionals, std::size_t maxPositionals,
                const std::set<std::wstring>& allowedOptions) const;

    const std::wstring& Positional(std::size_t index) const { return positionals_.at(index); }
    std::size_t PositionalCount() const { return positionals_.size(); }
    int PositionalNumber(std::size_t index, int min, int max) const;

    bool HasOption(const std::wstring& name) const;
    const std::wstring& Option(const std::wstring& name) const;
    int OptionNumber(const std::wstring& name, int fallback, int min, int max) const;

  private:
    std::wstring command_;
    std::vector<std::wstring> positionals_;
    std::map<std::wstring, std::wstring> options_;
};

// A number of the command line in [min, max]; throws Failure(Usage) naming `what` otherwise.
int ParseBoundedNumber(const std::wstring& text, int min, int max, const std::string& what);

// Text whose \xHH escapes stand for single bytes, so that a test can write any byte; other
// characters are stored as ASCII, '?' for any non-ASCII one.
std::string DecodeByteEscapes(const std::wstring& text);

} // namespace qfw::queueclient
