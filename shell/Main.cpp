/*
 * Holds the start-up logic and main window of the simulator shell, free of any toolkit. TStartInfo
 * gathers the executable path, the developer switch and the settings folder. TMain1 builds one
 * TMainPage per model from a fixed table, sets the administrator, developer and service modes in
 * FormCreate, and routes each page's buttons to tool windows that the view registers by name
 * through SetTool. ApplicationEvents1Idle replays a click deferred while the link was busy and
 * gives the visible tools their idle work. Guard and ApplicationEvents1Exception turn any failure
 * into a closed link and a status line.
 */
#include "shell/Main.h"

#define SI_NO_CONVERSION   // plain UTF-8 text
#define SI_IMPLEMENTATION  // header-only use, no extra library
#include <SimpleIni.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "shell/Basics.h"
#include "shell/Folders.h"
#include "shell/Os.h"

namespace vex {

namespace {

std::string Upper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 0x7F.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// compare with a length past the end of s compares only what s holds, so a shorter s never
// matches.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Last component of a path written with either separator.
std::string FileNameOf(const std::string& path) {
  const size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

std::string FolderOf(const std::string& path) {
  // Only / splits here, unlike in FileNameOf; a path without / has an empty folder.
  const size_t k = path.find_last_of('/');
  return k == std::string::npos ? std::string() : path.substr(0, k);
}

// Clears a flag when a pass ends, also by an exception.
struct FlagReset {
  bool& flag;
  // Running in the destructor clears the flag even when an exception leaves the idle pass.
  ~FlagReset() { flag = false; }
};

}  // namespace

// ---- seams ------------------------------------------------------------------

std::optional<int64_t> MapSettingsStore::ReadInt(const std::string& key, const std::string& name) const {
  // Keys are kept flat as "<key>\<name>", for example Software\Pelmora\Products.
  const auto it = Values.find(key + "\\" + name);
  if (it == Values.end()) return std::nullopt;
  return it->second;
}

bool IsDemoInstallation(const std::string& exePath) {
  // The demonstration folders at the top of the drive, or at the root of a POSIX file system.
  // Only the beginning of the path counts: a folder of that name elsewhere (a working copy in
  // ~/vexsim, an installation in /opt/vexsim) is an ordinary installation.
  const std::string up = Upper(exePath);
  // The test runs on the upper-cased path, so a lower-case "c:\vexdemo\..." counts as well.
  for (const char* prefix : {"C:\\VEXDEMO", "C:\\VEXSIM", "/VEXDEMO", "/VEXSIM"})
    if (StartsWith(up, prefix)) return true;
  return false;
}

bool DeveloperSwitchOn(const char* envValue, const std::string& exeDir) {
  // Through the environment, only the exact value "1" turns the switch on; otherwise a file named
  // developer.mode beside the executable does, and an error while checking counts as absent.
  if (envValue && std::string(envValue) == "1") return true;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(exeDir) / "developer.mode", ec);
}

TStartInfo TStartInfo::FromProcess() {
  TStartInfo s;
  std::error_code ec;
  const std::string exe = os::ExePath();
  // When the executable path is unknown, "vexsim" in the current folder is used, so FolderOf still
  // yields a folder.
  s.ExePath = exe.empty() ? (std::filesystem::current_path(ec) / "vexsim").string() : exe;
  s.DeveloperSwitch = DeveloperSwitchOn(std::getenv("VEXSIM_DEVELOPER"), FolderOf(s.ExePath));
  // ProgramFolders can raise here when an installed program finds no home folder.
  s.ConfigDir = ProgramFolders().Config;
  return s;
}

// ---- the model pages ------------------------------------------------------------

const std::vector<TModelPage>& TMain1::ModelPages() {
  using C = TCfgAction;
  using S = TSimAction;
  // Every annunciator's tools are named from its unit: unit "Vex324" gives Vex324cfg1, Vex324prod1
  // and Vex324sim1; with fw false FwTool stays empty, so TMainPage hides the Fw Upload button.
  auto annunciator = [](const char* page, const char* unit, const char* io, C cfg, S sim, bool fw = true,
                        bool dev = false) {
    const std::string u = unit;
    TModelPage p;
    p.Caption = page;
    p.Unit = u;
    p.Panel = {std::string("  ") + page, io, "Announciator"};
    p.DeveloperOnly = dev;
    p.FwTool = fw ? u + "prod1" : "";
    p.CfgTool = u + "cfg1";
    p.ProdTool = u + "prod1";
    p.SimTool = u + "sim1";
    p.Cfg = cfg;
    p.Sim = sim;
    return p;
  };
  // A rack takes its panel lines as given and always gets a firmware tool; its Cfg and Sim stay at
  // the defaults of TModelPage.
  auto rack = [](const char* page, const char* unit, std::vector<std::string> panel) {
    const std::string u = unit;
    TModelPage p;
    p.Caption = page;
    p.Unit = u;
    p.Panel = std::move(panel);
    p.FwTool = u + "prod1";
    p.CfgTool = u + "cfg1";
    p.ProdTool = u + "prod1";
    p.SimTool = u + "sim1";
    return p;
  };
  // Built once, on the first call; the order of entries gives the page indices that PageIndex
  // returns.
  static const std::vector<TModelPage> pages = [&] {
    std::vector<TModelPage> v;
    // The Vex216 page drives the tools of the Vex215 unit and offers no firmware upload.
    v.push_back(annunciator("Vex216", "Vex215", "16in/2out+Watch", C::ShowRead, S::Show, false));
    v.push_back(annunciator("Vex216v2", "Vex216", "16in/2out+Fault", C::BelowRead, S::RightBelowScan));
    v.push_back(annunciator("Vex308", "Vex308", "8in/2out+Fault", C::BelowRead, S::RightBelowScanFront));
    // The only developer-only page, and the only one with the Vex316 simulator action.
    v.push_back(annunciator("Vex316", "Vex316", "16in/2out+Fault", C::BelowRead, S::Vex316, true, true));
    v.push_back(annunciator("Vex324", "Vex324", "24in/2out+Fault", C::BelowRead, S::RightTopScan));
    v.push_back(annunciator("Vex924", "Vex924", "24in/2out+Fault", C::ShowRead, S::Show));
    v.push_back(annunciator("Vex932", "Vex932", "32in/2out+Fault", C::ShowRead, S::Show));
    v.push_back(annunciator("Vex936", "Vex936", "36in/2out+Fault", C::ShowRead, S::Show));
    v.push_back(rack("Tord48", "Vex748", {"  TORD-48", "19\" Rack Module", "48input"}));
    v.push_back(rack("Vald3", "Vex733", {"  VALD-3", "19\" Rack Module", "48input/24output/12ssr"}));
    // Brix3 shows its firmware tool as a window, configures through the external program and has
    // no production tool, so no Production button ever appears for it.
    TModelPage brix;
    brix.Caption = "Brix3";
    brix.Unit = "Rtu3";
    brix.Panel = {"  BRIX-3000", "5000io", "19\" Rack RTU"};
    brix.FwTool = "Rtu3file1";
    brix.FwShows = true;
    brix.CfgTool = "";
    brix.Cfg = C::External;
    brix.SimTool = "Rtu3sim1";
    v.push_back(brix);
    return v;
  }();
  return pages;
}

const std::vector<std::string>& TMain1::ConfigWindows() {
  // The order here is the order in which the idle pass calls DoIdle; Rtu3file1 takes the place of
  // a configuration window for Brix3.
  static const std::vector<std::string> v = {"Vex215cfg1", "Vex216cfg1", "Vex308cfg1", "Vex316cfg1",
                                             "Vex324cfg1", "Vex924cfg1", "Vex932cfg1", "Vex936cfg1",
                                             "Vex748cfg1", "Vex733cfg1", "Rtu3file1"};
  return v;
}

const std::vector<std::string>& TMain1::SimulatorWindows() {
  static const std::vector<std::string> v = {"Vex215sim1", "Vex216sim1", "Vex308sim1", "Vex316sim1",
                                             "Vex324sim1", "Vex924sim1", "Vex932sim1", "Vex936sim1",
                                             "Vex748sim1", "Vex733sim1", "Rtu3sim1"};
  return v;
}

const std::vector<std::string>& TMain1::ScanWindows() {
  // Lacks Rtu3sim1, so FormActivate never stops a scan on it.
  static const std::vector<std::string> v = {"Vex215sim1", "Vex216sim1", "Vex308sim1", "Vex316sim1",
                                             "Vex324sim1", "Vex748sim1", "Vex733sim1", "Vex924sim1",
                                             "Vex932sim1", "Vex936sim1"};
  return v;
}

// Each button callback calls the main window's handler with the page's own Def.
TMainPage::TMainPage(const TModelPage& d, TMain1& m)
    : Def(d),
      FwUpload("Fw Upload", TControl::Kind::Button, [this, &m](TControl&) { m.FwUploadClick(Def); }),
      Configuration("Configuration", TControl::Kind::Button,
                    [this, &m](TControl&) { m.ConfigurationClick(Def); }),
      Production("Production", TControl::Kind::Button, [this, &m](TControl&) { m.ProductionClick(Def); }),
      Simulator("Simulator", TControl::Kind::Button, [this, &m](TControl&) { m.SimulatorClick(Def); }) {
  // Developer-only pages start hidden and every Production button starts hidden, until FormCreate
  // sets both from the modes.
  Visible = !Def.DeveloperOnly;
  FwUpload.Visible = !Def.FwTool.empty();
  Production.Visible = false;  // administrator mode only
}

// ---- the main window ------------------------------------------------------------

TMain1::TMain1(IMainLink& link, IDesktop& desktop)
    : DetectTarget("Detect Target", TControl::Kind::Button, [this](TControl&) { DetectTargetClick(); }),
      PortSettings("Port Settings", TControl::Kind::Button, [this](TControl&) { PortSettingsClick(); }),
      BootMixer("Boot Mixer", TControl::Kind::Button, [this](TControl&) { BootMixerClick(); }),
      link_(link),
      desktop_(desktop) {
  // One page per model, in table order, so that a page index matches its position in ModelPages.
  for (const auto& p : ModelPages()) Pages.emplace_back(p, *this);
  BootMixer.Visible = false;
  ActivePage = AboutPage();
}

void TMain1::FormCreate(const TStartInfo& start, const ISettingsStore& store) {
  VersionLabel = cVersionLabel;
  // A ConfigDir from the start info wins; the executable's folder is used only when it is empty.
  ExeDirPath = start.ConfigDir.empty() ? FolderOf(start.ExePath) : start.ConfigDir;
  DesMod = start.DeveloperSwitch;
  // Administrator mode needs the stored Products value to equal cModeKey and a path outside the
  // demonstration folders; a missing value reads as 0.
  AdmMod = store.ReadInt("Software\\Pelmora", "Products").value_or(0) == cModeKey &&
           !IsDemoInstallation(start.ExePath);
  SrvMod = store.ReadInt("Software\\Zentaro", "Service").value_or(0) == cModeKey;

  BootMixer.Visible = DesMod;
  for (auto& p : Pages) {
    p.Visible = !p.Def.DeveloperOnly || DesMod;
    p.Production.Visible = AdmMod && !p.Def.ProdTool.empty();
  }
  // The version label followed by one letter per mode, for example "AD" with administrator and
  // developer mode on.
  ModeText = VersionLabel + (AdmMod ? "A" : "") + (DesMod ? "D" : "") + (SrvMod ? "S" : "");
  ActivePage = AboutPage();
}

// A null window unregisters the name.
void TMain1::SetTool(const std::string& name, IToolWindow* w) {
  if (w)
    tools_[name] = w;
  else
    tools_.erase(name);
}

IToolWindow* TMain1::Tool(const std::string& name) const {
  const auto it = tools_.find(name);
  return it == tools_.end() ? nullptr : it->second;
}

int TMain1::PageIndex(const std::string& caption) const {
  // "About" maps to the About page; an unknown caption gives -1.
  if (caption == "About") return AboutPage();
  for (size_t i = 0; i < Pages.size(); ++i)
    if (Pages[i].Def.Caption == caption) return static_cast<int>(i);
  return -1;
}

bool TMain1::IsBusy(TControl* Sender, bool d) {
  // Returns whether the link is still busy after trying to open it: a busy link remembers Sender
  // for the idle pass to click again, and an idle link without a connected port runs Discovery
  // when d is set, else connects.
  if (link_.ComBsy()) {
    // a caller without a control has nothing to replay and leaves a deferred click in place
    if (Sender) ComNxt = Sender;
  } else if (!link_.ConnectPortChecked()) {
    if (d)
      link_.Discovery();
    else
      link_.SetConnectPort(true);
  }
  // Read again, since opening the port may leave the link busy.
  return link_.ComBsy();
}

void TMain1::ApplicationEvents1Idle() {
  // A modal loop opened from within a pass must not start a second pass.
  if (inIdle_) return;
  inIdle_ = true;
  FlagReset reset{inIdle_};

  // Once per run in administrator mode, unless the Vex316 simulator is already visible: detect the
  // target, and open the Vex316 simulator when the link reports BotMod 0x51.
  if (!PreRun && AdmMod) {
    IToolWindow* sim = Tool("Vex316sim1");
    if (!(sim && sim->Visible())) {
      // Set before the click, so a detection that raises is not tried again on every later pass.
      PreRun = true;
      DetectTarget.Click();
      // PageIndex("Vex316") finds the page from the fixed table, so the index is never -1.
      if (link_.BotMod() == 0x51) Pages[static_cast<size_t>(PageIndex("Vex316"))].Simulator.Click();
    }
  }

  StatusText = link_.StatusText();
  StatusFailed = link_.StatusFailed();

  // A deferred click is replayed and ends the pass, so the tools get their idle work on the next
  // pass; a control of kind Other is dropped without a click.
  if (ComNxt) {
    TControl* c = ComNxt;
    ComNxt = nullptr;
    if (c->kind != TControl::Kind::Other) c->Click();
    return;
  }

  // Configuration tools get DoIdle and simulators AppIdle, each only while available and visible.
  for (const auto& name : ConfigWindows())
    if (IToolWindow* t = Tool(name); t && t->Available() && t->Visible()) t->DoIdle();
  for (const auto& name : SimulatorWindows())
    if (IToolWindow* t = Tool(name); t && t->Available() && t->Visible()) t->AppIdle();
  // Ports1 gets its idle work even while hidden.
  if (IToolWindow* p = Tool("Ports1"); p && p->Available()) p->AppIdle();
}

void TMain1::ApplicationEvents1Exception(const std::string& message) {
  // The link is closed first: closing a socket writes its own status line, which would clear a
  // last error shown before it.
  try {
    link_.SetConnectPort(false);
  } catch (const std::exception& e) {
    // Each step swallows its own failures, so a failing close or log cannot hide the message being
    // reported.
    try {
      link_.Log(std::string("Error: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  try {
    link_.Error(message);
  } catch (...) {
  }
  // Copied after the error, so the view shows the failure just reported.
  StatusText = link_.StatusText();
  StatusFailed = link_.StatusFailed();
}

void TMain1::Guard(const std::function<void()>& f) {
  try {
    // Any exception leaves through ApplicationEvents1Exception and never propagates to the caller.
    f();
  } catch (const std::exception& e) {
    ApplicationEvents1Exception(e.what());
  } catch (...) {
    ApplicationEvents1Exception("Unknown failure");
  }
}

void TMain1::FormActivate() {
  // Activating the main window stops the scan of every available scanning simulator, visible or
  // not.
  for (const auto& name : ScanWindows())
    if (IToolWindow* t = Tool(name); t && t->Available()) t->StopScan();
}

TBounds TMain1::MainBounds() const {
  const IToolWindow* m = Tool("Main1");
  // Empty bounds when no Main1 window is registered.
  return m ? m->Bounds() : TBounds{};
}

IToolWindow* TMain1::Need(const std::string& name, const std::string& what) {
  // An empty tool name, an unregistered name or a tool not yet available shows a message naming
  // what and gives null; every caller returns on null.
  IToolWindow* t = name.empty() ? nullptr : Tool(name);
  if (t && t->Available()) return t;
  link_.Mesaj(what + " is not available yet");
  return nullptr;
}

void TMain1::SelectDetectedPage() {
  const int k = PageIndex(link_.DetectedPage());
  // Only the About page or a visible page is selected, so a detected developer-only page leaves
  // the active page unchanged while developer mode is off.
  if (k >= 0 && (k == AboutPage() || Pages[static_cast<size_t>(k)].Visible)) ActivePage = k;
}

void TMain1::DetectTargetClick() {
  // Only while Ports1 is hidden: the main window first moves to 200,50 and then the ports window
  // is shown.
  if (IToolWindow* p = Tool("Ports1"); p && !p->Visible()) {
    if (IToolWindow* m = Tool("Main1")) m->MoveTo(200, 50);
    p->Show();  // it places itself to the right of the main window
  }
  // AutoDetection is tried up to three times; the third failure is rethrown to the caller.
  for (int attempt = 1;; ++attempt) {
    try {
      link_.AutoDetection();
      break;
    } catch (const std::exception&) {
      if (attempt >= 3) throw;
    }
  }
  SelectDetectedPage();
}

void TMain1::PortSettingsClick() {
  if (IToolWindow* p = Tool("Ports1"))
    p->Show();
  else
    link_.Mesaj("Port Settings is not available yet");
}

void TMain1::BootMixerClick() {
  if (IToolWindow* m = Need("Mixer1", "Boot Mixer")) m->ShowModal();
}

void TMain1::FwUploadClick(const TModelPage& p) {
  IToolWindow* t = Need(p.FwTool, p.Caption + " Fw Upload");
  if (!t) return;
  // FwShows opens the tool's window; otherwise the upload starts at once.
  if (p.FwShows)
    t->Show();
  else
    t->UploadFirm();
}

void TMain1::ConfigurationClick(const TModelPage& p) {
  // External pages run a separate program and use no tool window.
  if (p.Cfg == TCfgAction::External) {
    RunConfigProgram();
    return;
  }
  IToolWindow* t = Need(p.CfgTool, p.Caption + " Configuration");
  if (!t) return;
  // A BelowRead tool is placed 5 pixels below the main window, only when not yet visible: main
  // bounds 200,50 with height 400 give 200,455. ReadConfig runs on every click.
  if (p.Cfg == TCfgAction::BelowRead) {
    if (!t->Visible()) {
      const TBounds b = MainBounds();
      t->ShowAt(b.Left, b.Top + b.Height + 5);
    }
  } else {
    t->Show();
  }
  t->ReadConfig();
}

void TMain1::ProductionClick(const TModelPage& p) {
  if (IToolWindow* t = Need(p.ProdTool, p.Caption + " Production")) t->DoProduct();
}

void TMain1::SimulatorClick(const TModelPage& p) {
  IToolWindow* t = Need(p.SimTool, p.Caption + " Simulator");
  if (!t) return;
  const TBounds b = MainBounds();
  // Positions are taken from the main window's bounds: left 200, top 50, width 600, height 400 put
  // a RightBelowScan simulator at 805,455 and a RightTopScan one at 805,80.
  switch (p.Sim) {
    case TSimAction::Show:
      t->Show();
      break;
    case TSimAction::RightBelowScan:
    case TSimAction::RightBelowScanFront:
      if (!t->Visible()) {
        t->ShowAt(b.Left + b.Width + 5, b.Top + b.Height + 5);
        t->StartScan();
      }
      // The Front variant also brings an already visible simulator forward.
      if (p.Sim == TSimAction::RightBelowScanFront) t->Show();
      break;
    case TSimAction::RightTopScan:
      if (!t->Visible()) {
        t->ShowAt(b.Left + b.Width + 5, b.Top + 30);
        t->StartScan();
      }
      break;
    case TSimAction::Vex316:
      if (!t->Visible()) {
        t->ShowAt(b.Left + b.Width + 5, b.Top + 30);
        t->StartScan();
      }
      // Pending events are processed before InspectorWanted is asked.
      link_.ProcessMessages();
      if (t->InspectorWanted()) {
        if (IToolWindow* d = Need("Vex316desk1", "Vex316 Inspector")) {
          const TBounds s = t->Bounds();
          // The inspector's left edge is the main window's right edge, and it sits 5 pixels below
          // the simulator.
          d->ShowAt(b.Left + b.Width, s.Top + s.Height + 5);
        }
      }
      break;
  }
}

void TMain1::RunConfigProgram() {
  std::string caption;
  std::string execute = "VexConfg.Exe";
  CSimpleIniA ini;
  // VexConfg.Ini is read from the configuration folder, or from the current folder when none is
  // set.
  const std::string file = (ExeDirPath.empty() ? std::string(".") : ExeDirPath) + "/VexConfg.Ini";
  // A missing or unreadable file keeps the defaults: no caption and VexConfg.Exe.
  if (ini.LoadFile(file.c_str()) >= 0) {
    caption = ini.GetValue("Config1", "Caption", "");
    execute = ini.GetValue("Config1", "Execute", "VexConfg.Exe");
  }
  // A running configuration program with that caption is raised in place of starting another.
  if (!caption.empty() && desktop_.RaiseWindow(caption)) return;
  const std::string target =
      desktop_.FileExists(execute) ? execute : "../Rtu3ws/VexEvent/" + FileNameOf(execute);
  try {
    desktop_.Open(target);
  } catch (...) {
    // a program that cannot be started is not an error of this program
  }
}

}  // namespace vex
