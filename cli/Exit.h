// vexcli's exit codes: one scheme for every command, mapped to the process's code in main.cpp.
#pragma once

#include <string>
#include <utility>

#include "shell/Basics.h"

namespace vex::cli {

enum class TExit : int {
  Done = 0,          // the command did what it was asked
  Failed = 1,        // the device or the link failed, or the device refused the operation
  Refused = 2,       // a check refused the request before anything was sent or written
  Written = 3,       // failed after something was written to the device or a file
  Interrupted = 130  // Ctrl+C
};

// Ends the command with its code; the message, when there is one, goes to stderr.
class TExitError : public Exception {
 public:
  TExitError(TExit code, const std::string& message) : Exception(message), Code(code) {}
  TExit Code;
};

[[noreturn]] inline void Refuse(const std::string& message) { throw TExitError(TExit::Refused, message); }

// Runs `check`, a step that only looks at the request, its arguments or the PC's files: its
// failure is a refusal.
template <class F>
decltype(auto) Checked(F&& check) {
  try {
    return std::forward<F>(check)();
  } catch (const TExitError&) {
    throw;
  } catch (const Exception& e) {
    Refuse(e.what());
  }
}

// The top-level help's list of the codes.
inline constexpr const char* kExitCodes =
    "Exit codes of every command (a command's help says where its own differ):\n"
    "  0    done\n"
    "  1    the device or the link failed, or the device refused the operation\n"
    "  2    refused before anything was sent to a device or written to a file: a command-line\n"
    "       error (the parser's message on stderr), a value out of range, a file that cannot be\n"
    "       read, a model or a device the command does not take, a missing --yes\n"
    "  3    failed after something was written to the device (or a file)\n"
    "  130  interrupted with Ctrl+C\n"
    "Messages go to stderr.";

}  // namespace vex::cli
