// The one way of vexcli's commands into the link: LinkCommand adds the link options to a command
// and runs its body on a hub set up from the program's settings file, overridden by the options.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <utility>

#include "cli/Exit.h"
#include "comm/Ports.h"

namespace vex::cli {

// The link options, as given on the command line (empty: the settings file's value).
struct LinkOptions {
  std::string ini;
  std::string port, baud, parity, node, timeout, blind;
  std::string tcp, unit;
  bool log = false;
  bool noFast = false, echo = false, rs485 = false;
};

// What the body of a device command runs on: the hub, the options it was set up from, and what
// the device has done so far, which decides the exit code of a failure (TExit).
class TLinkRun {
 public:
  TLinkRun(TPorts1& hub, const LinkOptions& options) : Hub(hub), Options(options) {}
  TPorts1& Hub;
  const LinkOptions& Options;

  // Runs `step`, an operation that checks what it was given (the device's model, a file, the
  // values to write) before it sends: a failure in which no exchange failed and the device took
  // no write, on a link that is open or has answered, is a refusal (exit 2); otherwise it stays
  // a failure.
  template <class F>
  decltype(auto) Check(F&& step) {
    const TCounts before = counts_;
    try {
      return std::forward<F>(step)();
    } catch (const TExitError&) {
      throw;
    } catch (const Exception& e) {
      const bool linkUp = counts_.answered > 0 || Hub.ConnectPortChecked();
      if (linkUp && counts_.failed == before.failed && counts_.written == before.written) Refuse(e.what());
      throw;
    }
  }

  // Writes the device acknowledged during the command (a failure after one exits with 3).
  int Written() const { return counts_.written; }
  // Exchanges the hub ended, with a reply or without.
  int Exchanges() const { return counts_.answered + counts_.failed; }
  // The hub calls this at the end of every exchange, with its reply in ComBuf.
  void Exchanged();

 private:
  struct TCounts {
    int answered = 0;  // replies that were not an exception reply
    int failed = 0;    // exchanges without a reply, or refused by the device
    int written = 0;   // write requests the device acknowledged
  } counts_;
};

enum class TRates {
  Chosen,  // --timeout and --blind set the timing pair of the chosen bit rate
  Every    // they set both pairs: the command tries several rates (detect)
};

// A device command `name` of `parent`, with the link options in the group "Link options". On its
// turn `body` runs on a fresh hub; a failure ends the command with its code (TExit): what the
// body raises as TExitError keeps its code; any other failure is 3 once the device acknowledged a
// write, 1 once the hub tried the link (an exchange, opening the port, connecting), else 2 (a
// setting or request refused before the link was tried).
CLI::App* LinkCommand(CLI::App& parent, const char* name, const char* help,
                      std::function<void(TLinkRun&)> body, TRates rates = TRates::Chosen);

}  // namespace vex::cli
