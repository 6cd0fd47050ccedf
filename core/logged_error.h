#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace qfw {

// A failure whose "ERROR: ..." line has been written where it happened. Whoever catches it goes on
// as after any failure of that step, but does not log it a second time. It carries the failure's
// own text and its error code.
class LoggedError : public std::system_error {
  public:
    LoggedError(int code, const std::string& what)
        : std::system_error(code, std::system_category()), what_(what) {}
    const char* what() const noexcept override { return what_.what(); }

  private:
    std::runtime_error what_; // copied without a throw, as an exception must be
};

} // namespace qfw
