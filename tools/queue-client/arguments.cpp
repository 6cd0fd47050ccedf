#include "arguments.h"

#include "command_slot.h"
#include "decimal.h"
#include "json_line.h"
#include "shared_queue.h"
#include "text.h"

namespace qfw::queueclient {
namespace {

const std::set<std::wstring> kFlags = {L"times"};

[[noreturn]] void ThrowUsage(const std::string& what) {
    throw Failure(ExitCode::Usage, what);
}

} // namespace

Arguments::Arguments(int argc, wchar_t** argv) {
    if (argc < 2)
        ThrowUsage("no command");
    command_ = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (!argument.starts_with(L"--")) {
            positionals_.push_back(argument);
            continue;
        }
        const std::wstring name = argument.substr(2);
        if (kFlags.contains(name)) {
            options_[name] = L"";
            continue;
        }
        if (i + 1 >= argc)
            ThrowUsage("option " + win::WideToUtf8(argument) + " needs a value");
        options_[name] = argv[++i];
    }
}

void Arguments::Expect(std::size_t minPositionals, std::size_t maxPositionals,
                       const std::set<std::wstring>& allowedOptions) const {
    if (positionals_.size() < minPositionals || positionals_.size() > maxPositionals)
        ThrowUsage("wrong number of arguments for " + win::WideToUtf8(command_));
    for (const auto& [name, value] : options_) {
        if (!allowedOptions.contains(name))
            ThrowUsage("unknown option --" + win::WideToUtf8(name) + " for " + win::WideToUtf8(command_));
    }
}

int Arguments::PositionalNumber(std::size_t index, int min, int max) const {
    return ParseBoundedNumber(Positional(index), min, max, "argument " + std::to_string(index + 1));
}

bool Arguments::HasOption(const std::wstring& name) const {
    return options_.contains(name);
}

const std::wstring& Arguments::Option(const std::wstring& name) const {
    const auto found = options_.find(name);
    if (found == options_.end())
        ThrowUsage("missing option --" + win::WideToUtf8(name));
    return found->second;
}

int Arguments::OptionNumber(const std::wstring& name, int fallback, int min, int max) const {
    if (!HasOption(name))
        return fallback;
    return ParseBoundedNumber(Option(name), min, max, "--" + win::WideToUtf8(name));
}

int ParseBoundedNumber(const std::wstring& text, int min, int max, const std::string& what) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < min || *value > max)
        ThrowUsage(what + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
    return *value;
}

std::string DecodeByteEscapes(const std::wstring& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 3 < text.size() && text[i + 1] == L'x' &&
            json::HexDigitValue(text[i + 2]) >= 0 && json::HexDigitValue(text[i + 3]) >= 0) {
            bytes +=
                static_cast<char>(json::HexDigitValue(text[i + 2]) * 16 + json::HexDigitValue(text[i + 3]));
            i += 3;
            continue;
        }
        bytes += AsciiText(std::wstring_view(&text[i], 1));
    }
    return bytes;
}

} // namespace qfw::queueclient
