// vexcli rtu: the rack RTU's file manager, module firmware encapsulator, application file generator
// and monitor on the command line, driving the same core classes as the program's windows.

#include <cctype>
#include <chrono>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Commands.h"
#include "cli/LinkHub.h"
#include "rtu/Rtu3app.h"
#include "rtu/Rtu3encap.h"
#include "rtu/Rtu3file.h"
#include "rtu/Rtu3sim.h"
#include "shell/Instances.h"
#include "shell/Main.h"
#include "shell/Os.h"

namespace vex::cli {

namespace {

using json = nlohmann::ordered_json;

// A desktop with nothing on it: RaiseWindow and FileExists always answer false and Open does
// nothing, so the main window built on it has no window to bring forward and no file to find.
struct NoDesktop : IDesktop {
  bool RaiseWindow(const std::string&) override { return false; }
  bool FileExists(const std::string&) const override { return false; }
  void Open(const std::string&) override {}
};

// The hub, the main window's busy check in front of it and the two RTU windows that talk.
struct RtuSession {
  // Members are built in declaration order, and each one uses those above it: link is made from
  // hub, main from link and desktop, sim and fm from hub and main. Moving a field above one it
  // uses would hand it an object not yet constructed.
  explicit RtuSession(TPorts1& p) : hub(p) {}
  TPorts1& hub;
  std::unique_ptr<IMainLink> link = MakeMainLink(hub);
  NoDesktop desktop;
  TMain1 main{*link, desktop};
  TRtu3sim1 sim{hub, main};
  TRtu3file1 fm{hub, main};
};

// Kinds by name and by file extension.
int KindOf(const std::string& name) {
  // The number is the index into cRtuKinds, the same index KindOfFile returns: "config" gives 1.
  const std::map<std::string, int> kinds = {{"app", 0}, {"config", 1}, {"encaps", 2}};
  const auto it = kinds.find(name);
  if (it == kinds.end()) Refuse("Kind '" + name + "' is not one of app, config, encaps");
  return it->second;
}

int KindOfFile(const std::string& file) {
  // rfind takes the last dot, even one in a folder name: "dir.v2/file" gives the extension
  // "v2/file", which no kind matches. A name without a dot gives an empty extension.
  const size_t dot = file.rfind('.');
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));  // UP.RTUA
  for (int k = 0; k < 3; ++k)
    if (ext == cRtuKinds[k].Ext) return k;
  Refuse("Cannot tell the kind of '" + file + "' from its extension (.rtua, .rtuc, .rtum): give --kind");
}

// Progress of a transfer on stderr: a bar on a terminal, a line per tenth when piped.
class Progress {
 public:
  // Whether stderr (descriptor 2), where the progress goes, is a terminal is read once, when the
  // object is built.
  explicit Progress(const TRtu3file1& fm) : fm_(fm), tty_(os::IsTerminal(2)) {}
  void Update() {
    // Nothing is drawn outside a transfer or while the total is unknown, which also keeps the
    // division below from dividing by zero.
    if (!fm_.Transfer || fm_.ProgressMax == 0) return;
    // ProgressPos 32768 of ProgressMax 65536 gives 50.
    const auto pct = static_cast<int>(100.0 * fm_.ProgressPos / fm_.ProgressMax);
    if (tty_) {
      const auto now = std::chrono::steady_clock::now();
      // The bar is redrawn when the percentage changes, or after 100 ms even at the same
      // percentage, so a new StatusLine still shows without a redraw for every block.
      if (pct == last_ && now - drawn_ < std::chrono::milliseconds(100)) return;
      drawn_ = now;
      // The bar is 40 characters wide: 50% gives 20 '#' followed by 20 '.'.
      const int w = 40, fill = pct * w / 100;
      // The carriage return draws each bar over the previous one. The trailing spaces cover what
      // is left of a longer earlier status line.
      std::cerr << "\r[" << std::string(static_cast<size_t>(fill), '#')
                << std::string(static_cast<size_t>(w - fill), '.') << "] " << std::setw(3) << pct << "% "
                << fm_.StatusLine << "   " << std::flush;
      bar_ = true;
    } else if (pct / 10 != last_ / 10) {
      std::cerr << pct << "% " << fm_.StatusLine << "\n";
    }
    last_ = pct;
  }
  void End() {
    // This closes the bar's line so later output starts on a line of its own; piped lines already
    // end in a newline.
    if (bar_) std::cerr << "\n";
    bar_ = false;
  }

 private:
  const TRtu3file1& fm_;
  bool tty_;
  bool bar_ = false;
  int last_ = -1;
  std::chrono::steady_clock::time_point drawn_{};
};

// Runs a transfer with progress; prints the result.
void Transfer(RtuSession& s, bool json, const std::string& file, int kind, bool upload) {
  Progress bar(s.fm);
  // fm calls Changed as the transfer moves, and each call redraws through this bar, which lives
  // only as long as this function.
  s.fm.Changed = [&] { bar.Update(); };
  const auto t0 = std::chrono::steady_clock::now();
  try {
    // an upload reads and checks its file before it tries the link: a refused file exits 2
    if (upload)
      s.fm.FileUpload(cRtuKinds[kind].UploadReg, cRtuKinds[kind].UploadFile, file);
    else
      s.fm.FileDownload(cRtuKinds[kind].DownloadReg, cRtuKinds[kind].DownloadFile, file);
  } catch (...) {
    // On failure the bar's line is closed and the last status is printed, then the exception goes
    // on unchanged so the caller chooses the exit code.
    bar.End();
    std::cerr << s.fm.StatusLine << "\n";
    throw;
  }
  bar.End();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (json) {
    // The file table holds two entries per kind, download before upload: a config upload (kind 1)
    // reads Files[3], and a config download reads Files[2].
    const tRtu3file& f = s.fm.Files[upload ? 2 * kind + 1 : 2 * kind];
    std::cout << json::object({{"file", file},
                               {"kind", std::string(cRtuKinds[kind].Name)},
                               {"bytes", s.fm.ProgressMax},
                               {"blocks", (s.fm.ProgressMax + 63) / 64},
                               {"seconds", secs},
                               {"status", s.fm.StatusLine},
                               {"device_size", f.Siz},
                               {"device_status", f.Sta}})
                     .dump(2)
              << "\n";
  } else {
    std::cout << s.fm.StatusLine << "\n";
  }
}

// The checksums are written as eight hex digits behind a '$'. The age is given twice, formatted by
// InttoBase and as the raw value.
json FileJson(const std::string& slot, const std::string& name, const tRtu3file& f) {
  return json::object({{"slot", slot},
                       {"name", name},
                       {"version", InttoModel(f.Ver)},
                       {"status", f.Sta},
                       {"size", f.Siz},
                       {"space", f.Spc},
                       {"sum", "$" + IntToHex(f.Sum, 8)},
                       {"calc", "$" + IntToHex(f.Cal, 8)},
                       {"ban", f.Ban},
                       {"age", InttoBase(f.Age)},
                       {"age_seconds", f.Age}});
}

void PrintFiles(const TRtu3file1& fm, bool asJson) {
  if (asJson) {
    json rows = json::array();
    // Row 0 of Cells is the header, so the file rows are 1 to 6, matching Files[0] to Files[5].
    for (int r = 1; r <= 6; ++r) {
      const std::string title = fm.Cells[r][0];  // "F1- Applic File"
      // "F1- Applic File" splits into the slot "F1" (characters 0 and 1) and the name "Applic
      // File" (from character 4, after "- ").
      rows.push_back(FileJson(title.substr(0, 2), title.substr(4), fm.Files[r - 1]));
    }
    std::cout << json::object({{"files", rows}}).dump(2) << "\n";
    return;
  }
  const int widths[9] = {16, 8, 7, 8, 8, 10, 10, 5, 19};
  for (int r = 0; r <= 6; ++r) {
    std::string line;
    for (int c = 0; c < 9; ++c) {
      std::string cell = fm.Cells[r][c];
      // Every cell but the last is padded to its column width, yet always keeps at least one space
      // after it. A 20-character cell in the 16-wide column becomes 21 characters and pushes the
      // rest of the row right instead of being cut.
      if (c < 8) cell.resize(std::max<size_t>(cell.size() + 1, static_cast<size_t>(widths[c])), ' ');
      line += cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
  }
}

json MonitorJson(const TRtu3sim1& sim) {
  json j = json::object();
  // ordered_json keeps insertion order, so the keys appear in the order of cRtu3Fields.
  for (int i = 0; i < cRtu3FieldCount; ++i) j[cRtu3Fields[i].Key] = sim.Field[i];
  static const char* const keys[9] = {"socket",    "status",      "transaction",  "protocol", "operator",
                                      "remote_ip", "remote_port", "transactions", "errors"};
  json rows = json::array();
  // Socket row 0 is the header, which only the text form prints (its loop starts at 0).
  for (int r = 1; r <= cRtu3Sockets; ++r) {
    json row = json::object();
    for (int c = 0; c < 9; ++c) row[keys[c]] = sim.Sockets[r][c];
    rows.push_back(row);
  }
  j["sockets"] = rows;
  return j;
}

void PrintMonitor(const TRtu3sim1& sim) {
  const char* group = "";
  for (int i = 0; i < cRtu3FieldCount; ++i) {
    // A group heading is printed whenever the group differs from the previous field's group, so
    // fields of one group must sit next to each other in cRtu3Fields or their heading repeats.
    if (std::string(group) != cRtu3Fields[i].Group) {
      group = cRtu3Fields[i].Group;
      std::cout << group << "\n";
    }
    // std::left stays set on std::cout after this call.
    std::cout << "  " << std::left << std::setw(20) << cRtu3Fields[i].Caption << sim.Field[i] << "\n";
  }
  std::cout << "Network Sockets\n";
  const int widths[9] = {9, 20, 12, 9, 9, 16, 9, 12, 11};
  for (int r = 0; r <= cRtu3Sockets; ++r) {
    std::string line = "  ";
    for (int c = 0; c < 9; ++c) {
      std::string cell = sim.Sockets[r][c];
      // This uses the same padding rule as the file table, but here the last column is padded too
      // before the trailing spaces are trimmed.
      cell.resize(std::max<size_t>(cell.size() + 1, static_cast<size_t>(widths[c])), ' ');
      line += cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
  }
  // The flush lets a program reading the pipe see each round as soon as it is printed.
  std::cout << std::flush;
}

// Only the signal handler sets this, which is why it is a volatile sig_atomic_t.
volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

void RtuMonitor(TPorts1& hub, bool once, bool asJson) {
  RtuSession s(hub);
  s.sim.CheckBox1.Checked = true;
  // The model check on the next line runs after the box is ticked and its Click is called.
  s.sim.CheckBox1.Click();
  if (s.hub.BotMod != cRtu3Fid) Refuse("Target model incompatible");
  // The flag is reset here, since an earlier monitor run in this process may have left it set.
  gStop = 0;
  // The SIGINT handler in place before is saved and put back afterwards; SIGTERM is returned to
  // its default, not to what it was before.
  auto old = std::signal(SIGINT, OnStop);
  std::signal(SIGTERM, OnStop);
  do {
    // Fifteen polls make one round. Testing gStop between polls ends a Ctrl+C within one poll, and
    // the break skips printing a partial round.
    for (int i = 0; i < 15 && !gStop; ++i) s.sim.DoSimul();
    if (gStop) break;
    if (asJson)
      std::cout << MonitorJson(s.sim).dump(once ? 2 : -1) << std::endl;
    else
      PrintMonitor(s.sim);
  } while (!once && !gStop);
  std::signal(SIGINT, old);
  std::signal(SIGTERM, SIG_DFL);
}

// The generators read their input files whole and write their output whole: a failure wrote
// nothing.
const char* const kFileExit = "Exit codes: 0 written; 2 refused (the message on stderr), nothing written.";

}  // namespace

void AddRtuCommands(CLI::App& app) {
  CLI::App* rtu = app.add_subcommand("rtu", "Rack RTU: files, module packages, application files, monitor");
  // Exactly one of the rtu subcommands must be given.
  rtu->require_subcommand(1);

  // files
  {
    // The values live in shared_ptrs because the callbacks run after AddRtuCommands has returned.
    // The parser writes into the same object the callback later reads.
    auto asJson = std::make_shared<bool>(false);
    CLI::App* c =
        LinkCommand(*rtu, "files", "Show the device's file table (\"Check Files\")", [asJson](TLinkRun& r) {
          RtuSession s(r.Hub);
          // CheckFiles fills fm.Cells and fm.Files, which PrintFiles reads.
          s.fm.CheckFiles();
          PrintFiles(s.fm, *asJson);
        });
    c->add_flag(
        "--json", *asJson,
        "One JSON object: files[] with slot, name, version, status, size, space, sum, calc, ban, age, "
        "age_seconds");
  }

  // upload
  {
    auto file = std::make_shared<std::string>();
    auto kind = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    CLI::App* c = LinkCommand(*rtu, "upload",
                              "Upload a file into its back slot (B1 application, B2 configuration, B3 module "
                              "package), resuming from the device's size after a failed block; a file the "
                              "device refuses is a failure",
                              [file, kind, asJson](TLinkRun& r) {
                                // An explicit --kind takes precedence over the extension:
                                // "up.rtuc" with no --kind gives 1 (config).
                                const int k = kind->empty() ? KindOfFile(*file) : KindOf(*kind);
                                RtuSession s(r.Hub);
                                Transfer(s, *asJson, *file, k, true);
                              });
    c->add_option("file", *file, "File to upload (at most 1048576 bytes)")->required();
    c->add_option("--kind", *kind, "app, config or encaps (default: from the extension .rtua, .rtuc, .rtum)");
    c->add_flag("--json", *asJson,
                "One JSON object: file, kind, bytes, blocks, seconds, status, device_size, device_status");
    c->footer(
        "Exit codes: 2 the file is refused before the first block (kind, size, unreadable); 3 the upload\n"
        "failed after blocks were written, or the device refused the whole file.");
  }

  // download
  {
    auto kind = std::make_shared<std::string>();
    auto file = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    CLI::App* c =
        LinkCommand(*rtu, "download",
                    "Download a device file (F1 application, F2 configuration, F3 module package); the "
                    "PC file is written whole after the last block, an existing one is kept on failure",
                    [kind, file, asJson](TLinkRun& r) {
                      // The kind of a download must be named; it is not taken from the name of the
                      // file to write.
                      const int k = KindOf(*kind);
                      RtuSession s(r.Hub);
                      Transfer(s, *asJson, *file, k, false);
                    });
    c->add_option("kind", *kind, "app, config or encaps")->required();
    c->add_option("file", *file, "File to write")->required();
    c->add_flag("--json", *asJson,
                "One JSON object: file, kind, bytes, blocks, seconds, status, device_size, "
                "device_status");
    c->footer("Exit codes: 1 also for an empty device file; the PC file is then left as it was.");
  }

  // erase
  {
    auto what = std::make_shared<std::string>();
    auto yes = std::make_shared<bool>(false);
    CLI::App* c = LinkCommand(
        *rtu, "erase",
        "Erase device files (app, config, encaps, all), the whole flash (flash) or the "
        "events and NvRam (events), then wait for the device and show the file table",
        [what, yes](TLinkRun& r) {
          // Indices 0 to 5 into cRtuErases; the first three follow the order of the kind numbers.
          const std::map<std::string, int> names = {{"app", 0}, {"config", 1}, {"encaps", 2},
                                                    {"all", 3}, {"flash", 4},  {"events", 5}};
          const auto it = names.find(*what);
          if (it == names.end())
            Refuse("'" + *what + "' is not one of app, config, encaps, all, flash, events");
          // Both refusals come before the session is built, so nothing reaches the device without
          // --yes.
          if (!*yes) Refuse(std::string(cRtuErases[it->second].Caption) + ": give --yes to confirm");
          RtuSession s(r.Hub);
          s.main.SrvMod = true;                           // confirmed on the command line
          r.Check([&] { s.fm.EraseClick(it->second); });  // another target is refused before the erase
          // The file table is printed after the erase.
          PrintFiles(s.fm, false);
        });
    c->add_option("what", *what, "app, config, encaps, all, flash or events")->required();
    c->add_flag("--yes", *yes, "Confirm: the erased data is lost");
    c->footer(
        "Exit codes: 2 an unknown WHAT, no --yes or a device that is no BRIX-3000 (nothing is sent);\n"
        "3 the erase was sent and then failed (the device did not finish in time).");
  }

  // encap
  {
    CLI::App* c =
        rtu->add_subcommand("encap", "Build a module package (.rtum) from module firmware HEX files");
    auto slots = std::make_shared<std::vector<std::string>>();
    auto out = std::make_shared<std::string>();
    std::string help = "Module image as SLOT=FILE.hex (repeatable); slots:";
    // The slot list in the help text is built from cEncapRows, so it follows that table.
    for (const auto& r : cEncapRows) help += " " + std::to_string(r.Slot) + " " + r.Caption;
    c->add_option("--slot", *slots, help)->required();
    c->add_option("-o,--output", *out, "Module package file to write")->required();
    c->footer(kFileExit);
    c->callback([slots, out] {
      Checked([&] {
        TMixer1 mixer;
        TRtu3encap1 enc(mixer);
        // Messages from both the encapsulator and the mixer go to stderr, which keeps stdout for
        // the "Complete" line.
        enc.Mesaj = mixer.Mesaj = [](const std::string& m) { std::cerr << m << "\n"; };
        for (const std::string& s : *slots) {
          const size_t eq = s.find('=');
          int64_t n = -1;
          // "3=mod.hex" gives eq 1 and n 3. A value without '=', or one whose part before it is
          // not an integer, throws.
          if (eq == std::string::npos || !TryStrToInt(s.substr(0, eq), n))
            throw Exception("--slot takes SLOT=FILE: " + s);
          int row = -1;
          // If cEncapRows lists a slot twice, the later row wins. The row index then selects both
          // Files and Ticks.
          for (size_t i = 0; i < cEncapRows.size(); ++i)
            if (cEncapRows[i].Slot == n) row = static_cast<int>(i);
          if (row < 0) throw Exception("No module slot " + std::to_string(n) + " (0-6, 12, 13)");
          // A slot given twice keeps the file named last. The tick marks the row for ProcessFiles.
          enc.Files[static_cast<size_t>(row)].SetText(s.substr(eq + 1));
          enc.Ticks[static_cast<size_t>(row)] = true;
        }
        enc.Output.SetText(*out);
        enc.ProcessFiles();
      });
      std::cout << "Complete: " << *out << "\n";
    });
  }

  // app
  {
    CLI::App* c = rtu->add_subcommand("app", "Build an RTU application file (.rtua) from its S-record image");
    auto mot = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    c->add_option("file", *mot, "S-record image (.mot)")->required();
    c->add_option("-o,--output", *out, "Application file to write")->required();
    c->footer(kFileExit);
    c->callback([mot, out] {
      Checked([&] {
        TMixer1 mixer;
        // This follows the same pattern as encap: messages go to stderr, and the input and output
        // are set before ProcessFiles.
        TRtu3app1 gen(mixer);
        gen.Mesaj = mixer.Mesaj = [](const std::string& m) { std::cerr << m << "\n"; };
        gen.Firmware.SetText(*mot);
        gen.Output.SetText(*out);
        gen.ProcessFiles();
      });
      std::cout << "Complete: " << *out << "\n";
    });
  }

  // monitor
  {
    auto once = std::make_shared<bool>(false);
    auto asJson = std::make_shared<bool>(false);
    CLI::App* c = LinkCommand(*rtu, "monitor",
                              "The \"BRIX-3000 Simulator\" screen: status, clocks, network and sockets, "
                              "refreshed every fifteen polls until interrupted",
                              [once, asJson](TLinkRun& r) { RtuMonitor(r.Hub, *once, *asJson); });
    std::string keys;
    // The field keys are joined with ", " for the help text, with no separator before the first.
    for (const auto& f : cRtu3Fields) keys += std::string(keys.empty() ? "" : ", ") + f.Key;
    c->add_flag("--once", *once, "One round of fifteen polls, then print and end");
    c->add_flag(
        "--json", *asJson,
        "One JSON object per round: " + keys +
            ", sockets[] with socket, status, transaction, protocol, operator, remote_ip, remote_port, "
            "transactions, errors");
    c->footer("Exit codes: 0 also when ended with Ctrl+C; 2 a device that is no BRIX-3000.");
  }
}

}  // namespace vex::cli
