// vexcli: the command-line front end over the same core as the program.
#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Exit.h"
#include "comm/LinkIni.h"
#include "shell/Basics.h"
#include "shell/Folders.h"

namespace {

// Where the settings file and the data folders of this installation are, and why.
void PrintWhere() {
  const vex::TFolders f = vex::ProgramFolders();
  std::cout << "Settings file: " << vex::IniPathOf("vexsim") << "\n";
  std::cout << "Data folders:  " << f.Data << "\n";
  std::cout << "Because:       " << vex::FoldersReason(f) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Annunciator configuration, test and production utility (command line)", "vexcli"};
  app.require_subcommand(1);
  app.fallthrough();
  app.add_flag_callback(
      "--where",
      [] {
        PrintWhere();
        throw CLI::Success();
      },
      "Print where the settings file and the data folders are (VEXSIM_HOME=DIR puts both in DIR)");
  vex::cli::AddLinkCommands(app);
  vex::cli::AddFirmwareCommands(app);
  vex::cli::AddConfigCommands(app);
  vex::cli::AddRackCommands(app);
  vex::cli::AddMonitorCommands(app);
  vex::cli::AddLoadCommands(app);
  vex::cli::AddRtuCommands(app);
  app.footer(vex::cli::kExitCodes);
  using vex::cli::TExit;
  auto fail = [](TExit code, const char* message) {
    std::cout.flush();
    if (*message) std::cerr << message << "\n";
    return static_cast<int>(code);
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help, --where
  } catch (const CLI::ParseError& e) {
    app.exit(e);  // the parser's message on stderr
    return static_cast<int>(TExit::Refused);
  } catch (const vex::cli::TExitError& e) {
    return fail(e.Code, e.what());
  } catch (const std::exception& e) {
    return fail(TExit::Failed, e.what());
  }
  return static_cast<int>(TExit::Done);
}
