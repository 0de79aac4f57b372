// vexcli firmware upload through the device's bootloader and the production run, on the same
// core objects as the program's "Fw Upload" and "Production" windows.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/Exit.h"
#include "cli/LinkHub.h"
#include "config/VexCfg.h"
#include "firmware/Loader.h"
#include "firmware/Mixer.h"
#include "firmware/Prod.h"
#include "firmware/ProdEditor.h"
#include "shell/Instances.h"
#include "shell/Os.h"

namespace vex::cli {

namespace {

using json = nlohmann::ordered_json;

// Ctrl+C asks the running operation to stop after its current step; a second one ends the
// program at once.
std::atomic<int> gInterrupts{0};
// fetch_add returns the previous count. The first Ctrl+C only raises it to 1; a later one sees 1
// or more and ends the process with 130 without unwinding.
void OnInterrupt(int) {
  if (gInterrupts.fetch_add(1) >= 1) std::_Exit(130);
}
// The count is reset on construction, so each command starts with no request. The destructor puts
// back the previous handler, or the default one when installing failed (SIG_ERR).
struct InterruptGuard {
  using Handler = void (*)(int);
  Handler old = SIG_DFL;
  InterruptGuard() {
    gInterrupts = 0;
    old = std::signal(SIGINT, OnInterrupt);
  }
  ~InterruptGuard() { std::signal(SIGINT, old == SIG_ERR ? SIG_DFL : old); }
  bool Requested() const { return gInterrupts.load() > 0; }
};

// Progress of a transfer on stderr: a bar on a terminal, a line per tenth otherwise.
class Progress {
 public:
  Progress() : tty_(os::IsTerminal(2)) {}
  // max of zero or less is ignored, so the division never sees zero. With pos 37 and max 80, pct
  // is 46 and the bar has 13 of its 30 cells filled. \r rewrites the line and \033[K clears what
  // the old text left beyond it.
  void Show(int64_t pos, int64_t max, const std::string& text) {
    if (max <= 0) return;
    const int pct = static_cast<int>(pos * 100 / max);
    if (tty_) {
      const int filled = pct * 30 / 100;
      std::fprintf(stderr, "\r[%s%s] %3d%%  %s\033[K", std::string(static_cast<size_t>(filled), '#').c_str(),
                   std::string(static_cast<size_t>(30 - filled), ' ').c_str(), pct, text.c_str());
      open_ = true;
    } else if (pct / 10 != last_ / 10 || pct == 100) {
      if (pct != last_) std::fprintf(stderr, "upload %d%%\n", pct);
    }
    last_ = pct;
    std::fflush(stderr);
  }
  // An unfinished bar line is closed first, so the message starts on its own line.
  void Line(const std::string& s) {
    End();
    std::fprintf(stderr, "%s\n", s.c_str());
  }
  void End() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
  }

 private:
  bool tty_;
  bool open_ = false;
  int last_ = -1;
};

// upload keeps 1 for a failed transfer, also once blocks were written; produce gives 2 also for a
// link that failed before the first write.
constexpr TExit kExitFailed = TExit::Failed;
constexpr TExit kExitRefused = TExit::Refused;
constexpr TExit kExitWritten = TExit::Written;
constexpr TExit kExitCancelled = TExit::Interrupted;

constexpr const char* kUploadExits =
    "Exit codes: 1 the upload or the link failed, also once blocks were written (the board stays in\n"
    "programming mode and the next upload starts over); 2 refused before anything was sent (the image\n"
    "is not for this board or its boot revision, or the board is not a known model); 130 cancelled\n"
    "with Ctrl+C after the block under way.";
constexpr const char* kProduceExits =
    "Exit codes: 2 stopped before anything was written to the board or the files: a check (board\n"
    "model, boot revision, files, firmware compatibility, already produced without --yes, a number\n"
    "out of range) and also a link that failed before the first write; 3 stopped after something was\n"
    "written, stderr says what (\"Written: firmware, production number and date, ...\"); 130 Ctrl+C,\n"
    "honoured between the steps of the run and after the upload's block under way.";

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The identity fields as a JSON object, used for the board before and after a command.
json Board(const TPorts1& p) {
  return json::object(
      {{"boot_id", p.BootId}, {"app_id", p.AppId}, {"unique_id", p.UniqeId}, {"mfg_date", p.MfgDate}});
}

// The question of the run answered by --yes; there are no file dialogs on the command line.
struct CliAnswers : IProdDialogs {
  bool yes = false;
  bool OpenFile(TProdDialog&) override { return false; }
  bool AskYes(const std::string& q) override {
    std::cerr << q << (yes ? " Yes (--yes)" : " Cancel (no --yes)") << "\n";
    return yes;
  }
};

// A desktop stub: no window is raised, no file is reported present, and Open does nothing.
struct NoDesktop : IDesktop {
  bool RaiseWindow(const std::string&) override { return false; }
  bool FileExists(const std::string&) const override { return false; }
  void Open(const std::string&) override {}
};

// Upload progress of the loader on stderr; Ctrl+C cancels after the block under way.
void Watch(TLoader1& loader, TPorts1& ports, Progress& progress, InterruptGuard& interrupt,
           std::string& line1, std::string& line2) {
  // Each line is compared with its last-seen copy, so repeated notifications print nothing. Line1
  // is printed unless it is empty, starts with "Error: " or contains " Complete... ". A Line2
  // starting with "Process= " drives the bar, and any other non-empty Line2 is printed as a line.
  loader.Changed = [&] {
    if (loader.Line1 != line1) {
      line1 = loader.Line1;
      if (!line1.empty() && line1.rfind("Error: ", 0) != 0 &&
          line1.find(" Complete... ") == std::string::npos)
        progress.Line(line1);
    }
    if (loader.Line2 != line2) {
      line2 = loader.Line2;
      if (line2.rfind("Process= ", 0) == 0)
        progress.Show(loader.ProgressPos, loader.ProgressMax, line2);
      else if (!line2.empty())
        progress.Line(line2);
    }
  };
  // The earlier hook, the command's exchange count, is captured by value and still runs first. On
  // Ctrl+C, a running loader with no ModalResult is cancelled through Button1Click. LinkCommand
  // clears ProcessMessages at its end, before these captured locals are gone.
  ports.ProcessMessages = [&, before = ports.ProcessMessages] {
    if (before) before();  // the command's count of exchanges
    if (interrupt.Requested() && loader.Running && !loader.ModalResult) loader.Button1Click();
  };
}

}  // namespace

void AddLoadCommands(CLI::App& app) {
  // upload
  {
    auto file = std::make_shared<std::string>();
    auto seg = std::make_shared<std::string>("auto");
    auto asJson = std::make_shared<bool>(false);
    // Order matters: identify, check the model, build TVexProd1, then upload. A result is always
    // produced, including on failure.
    auto body = [file, seg, asJson](TLinkRun& r) {
      const auto t0 = std::chrono::steady_clock::now();
      TMixer1 mixer;
      // Mixer messages reach the hub's log only with --log.
      if (r.Options.log) mixer.Mesaj = [&r](const std::string& m) { r.Hub.Mesaj(m); };
      TLoader1 loader(r.Hub);
      auto link = MakeMainLink(r.Hub);
      NoDesktop desktop;
      TMain1 main(*link, desktop);
      Progress progress;
      InterruptGuard interrupt;
      std::string line1, line2;
      Watch(loader, r.Hub, progress, interrupt, line1, line2);
      json out = json::object({{"command", "upload"}, {"file", *file}});
      TExit rc = TExit::Done;
      std::string message;
      try {
        // BootId, AppId and the model come from this identification, so it must precede
        // ProdMemberOf.
        r.Hub.Button1Click();  // "Discovery": which model's "Fw Upload" this is
        out["before"] = Board(r.Hub);
        const TProdMember* member = ProdMemberOf(r.Hub);
        // An unknown model is a refusal, exit 2, before anything is sent.
        if (!member) throw TRefused("Target model incompatible");
        out["model"] = member->Unit;
        TVexProd1 prod(*member, r.Hub, main, mixer, loader);
        // "auto" becomes 0; otherwise the IsMember check leaves only "32" or "64" for stoi.
        prod.UploadFile(*file, true, *seg == "auto" ? 0 : std::stoi(*seg));
        message = loader.Line1;
      } catch (const TRefused& e) {
        rc = kExitRefused;
        message = e.what();
      } catch (const Exception& e) {
        // Any other failure is 130 when Ctrl+C was requested, else 1, even once blocks were
        // written.
        rc = interrupt.Requested() ? kExitCancelled : kExitFailed;
        message = e.what();
      }
      // The bar line is closed before anything else is printed.
      progress.End();
      out["result"] = rc == TExit::Done      ? "uploaded"
                      : rc == kExitRefused   ? "refused"
                      : rc == kExitCancelled ? "cancelled"
                                             : "failed";
      out["exit"] = static_cast<int>(rc);
      out["message"] = message;
      // after is left out for a refusal, or when no identification arrived (empty BootId).
      if (rc != kExitRefused && !r.Hub.BootId.empty()) out["after"] = Board(r.Hub);
      out["elapsed_ms"] = MsSince(t0);
      // The JSON object is printed also on failure, before the exception below carries the code.
      if (*asJson) {
        std::cout << out.dump() << "\n";
      } else if (rc == TExit::Done) {
        std::cout << loader.Line1 << "\n";
        std::cout << "App ID: " << r.Hub.AppId << "\n";
      }
      if (rc != TExit::Done) {
        // A TExitError keeps its code through LinkCommand unchanged.
        throw TExitError(rc, message);
      }
    };
    CLI::App* c = LinkCommand(
        app, "upload",
        "Upload an application HEX file through the device's bootloader (\"Fw Upload\" of the detected\n"
        "model): identify the board, check the image against it as the window does, then upload.",
        body);
    c->footer(kUploadExits);
    // The image must exist before the link is set up, as CLI11 checks it while parsing.
    c->add_option("file", *file, "Application file (Intel HEX)")->required()->check(CLI::ExistingFile);
    c->add_option("--seg", *seg, "Segment size: auto (from the identification), 32 or 64")
        ->check(CLI::IsMember({"auto", "32", "64"}))
        ->capture_default_str();
    c->add_flag("--json", *asJson,
                "Print the result as one JSON object on stdout (result, exit, board before and after, "
                "elapsed_ms, message)");
  }

  // produce
  {
    struct Opts {
      std::string model, modelFile, firmware, logDir;
      // -1 stands for "not given"; 0 or more ticks UserIdBox and uses that number.
      int userId = -1;
      bool yes = false, json = false;
    };
    auto o = std::make_shared<Opts>();
    auto body = [o](TLinkRun& r) {
      const auto t0 = std::chrono::steady_clock::now();
      // An unknown model name fails inside Checked before any hub object is built here.
      const TVexModel model = Checked([&] { return ModelByName(o->model); });
      const TVexModelInfo& info = VexModelInfo(model);
      TPorts1& ports = r.Hub;
      auto link = MakeMainLink(ports);
      NoDesktop desktop;
      TMain1 main(*link, desktop);
      TMixer1 mixer;
      if (r.Options.log) mixer.Mesaj = [&ports](const std::string& m) { ports.Mesaj(m); };
      TLoader1 loader(ports);
      TIsaMaps1 isa;
      TVexCfg1 editor(CfgMember(model), ports, main, isa);
      editor.DataDir = o->logDir;
      // The program label recorded with a backup, as the program writes it.
      editor.Program = std::string(cMainCaption) + ", " + main.VersionLabel;  // as the program's backups
      TProdEditor ed(editor);
      TVexProd1 prod(ProdMember(info.name), ports, main, mixer, loader);
      CliAnswers answers;
      answers.yes = o->yes;
      prod.DataDir = o->logDir;
      prod.Editor = &ed;
      prod.Dialogs = &answers;
      Progress progress;
      InterruptGuard interrupt;
      std::string line1, line2, status;
      Watch(loader, ports, progress, interrupt, line1, line2);
      // Status changes are printed once each, error texts excepted.
      prod.Changed = [&] {
        if (prod.Status.Text() == status) return;
        status = prod.Status.Text();
        if (!status.empty() && status.rfind("Error: ", 0) != 0) progress.Line(status);
      };
      prod.FormShow();
      // the log keeps full paths, as the window's file dialogs give them
      std::error_code ec;
      // With the error_code form, a path that cannot be made absolute gives an empty text instead
      // of an exception.
      prod.ModelFile.SetText(std::filesystem::absolute(o->modelFile, ec).string());
      prod.FirmwareFile.SetText(std::filesystem::absolute(o->firmware, ec).string());
      if (o->userId >= 0) {
        prod.UserIdBox.State = cbChecked;
        prod.UserId.SetText(std::to_string(o->userId));
      }
      // The run polls this between its steps, so Ctrl+C stops it at the next step boundary.
      prod.BreakRequested = [&interrupt] { return interrupt.Requested(); };
      json out = json::object({{"command", "produce"}, {"model", prod.Row.Unit}});
      TExit rc = TExit::Done;
      std::string message;
      try {
        prod.Button1Click();
      } catch (const Exception& e) {
        message = e.what();
        // Ctrl+C gives 130, a failure with nothing in Written gives 2, and otherwise 3. For
        // example, a failure after the firmware was flashed has a non-empty Written and exits with
        // 3.
        rc = interrupt.Requested() ? kExitCancelled : prod.Written.empty() ? kExitRefused : kExitWritten;
      }
      progress.End();
      const bool done = rc == TExit::Done;
      // "failed" goes with exit 3, "refused" with exit 2.
      out["result"] = done                   ? "produced"
                      : rc == kExitCancelled ? "cancelled"
                      : prod.Written.empty() ? "refused"
                                             : "failed";
      out["exit"] = static_cast<int>(rc);
      out["before"] = json::object({{"boot_id", prod.BootBefore}, {"app_id", prod.AppBefore}});
      out["after"] = Board(ports);
      out["prod_id"] = prod.ProdId.Text();
      out["prod_date"] = prod.ProdDate.Text();
      out["next_id"] = prod.NextId.Text();
      out["log_file"] = prod.LogFile();
      out["log_line"] = prod.LogLine;
      // A backup file is named only for a completed run.
      out["backup"] = done ? editor.BackupFile(editor.LabeledEdit1.Text()) : "";
      out["written"] = prod.Written;
      out["elapsed_ms"] = MsSince(t0);
      if (!done) {
        out["step"] = prod.Step;
        out["message"] = message;
      }
      // With --json the object reaches stdout also on failure, before the exception.
      if (o->json) std::cout << out.dump() << "\n";
      if (!done) {
        // The message is followed by what was written, so stderr tells which writes took place.
        throw TExitError(rc, message + "\n" + prod.WrittenText());
      }
      // In --json mode the text summary is skipped.
      if (o->json) return;
      std::cout << "Prod ID: " << prod.ProdId.Text() << "\n";
      std::cout << "Prod Date: " << prod.ProdDate.Text() << "\n";
      std::cout << "Next ID: " << prod.NextId.Text() << "\n";
      std::cout << "Log: " << prod.LogFile() << " [Products] " << prod.ProductKey() << "\n";
      std::cout << "Backup: " << editor.BackupFile(editor.LabeledEdit1.Text()) << "\n";
      std::cout << "Status: " << prod.Status.Text() << "\n";
    };
    CLI::App* c = LinkCommand(
        app, "produce",
        "The production run of a board (\"Production\"): identify it, flash the firmware when it runs\n"
        "another, write the model file's configuration, give a new board the next production number\n"
        "and today's date, restart it, read it back, save its backup and log it. Every check runs\n"
        "before the first write.",
        body);
    c->footer(kProduceExits);
    c->add_option("--model", o->model,
                  "Model: vex215 vex216 vex308 vex316 vex324 vex733 vex748 vex924 vex932 vex936")
        ->required();
    c->add_option("--model-file", o->modelFile, "Configuration model file (.eem)")->required();
    c->add_option("--firmware", o->firmware, "Application file (Intel HEX)")->required();
    c->add_option("--user-id", o->userId, "Production number to give a new board instead of the next one");
    c->add_flag("--yes", o->yes, "Answer Yes to \"Already Produced, Update Configuration?\"");
    c->add_flag("--json", o->json,
                "Print the result as one JSON object on stdout (result, exit, board before and after, "
                "prod_id, prod_date, next_id, log_line, backup, written, elapsed_ms; on failure step "
                "and message)");
    // Empty means the program's folder, as the help says. The same folder serves the run and the
    // configuration editor.
    c->add_option("--log-dir", o->logDir,
                  "Folder below which <Model>/<Model>prod.ini and <Model>/Config/SN*.eep are kept "
                  "(default: the program's folder)");
  }
}

}  // namespace vex::cli
