// vexcli config: configuration image files, and the model's configuration editor against a device.
//   config preset T|A|N --model vex324 [--app 8] -o FILE.eem   a model file from a preset
//   config show FILE --model vex324 [--app 8]                  the editor's values and the channel lines
//   config diff A B [--model M --app N]                        what differs, per field and per input
//   config read [-o FILE] | write FILE [--store] [--restart] | backup | restore [--write] | store | restart
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Commands.h"
#include "cli/LinkHub.h"
#include "comm/Ports.h"
#include "config/EepFile.h"
#include "config/IsaMaps.h"
#include "config/RegMap.h"
#include "config/VexCfg.h"
#include "shell/Instances.h"
#include "shell/Main.h"

namespace vex::cli {

namespace {

// Options of the file commands preset, show and diff; one instance is shared by all three, and
// only the one subcommand that runs fills it.
struct ConfigOptions {
  std::string preset, model = "vex324", file, out, id = "1";
  // Any value from 0 up selects that variant; the -1 default makes each command fall back to
  // DefaultApp.
  int app = -1;  // -1: the model's current sequence variant
  bool json = false;
};

// What a command prints: its text on standard output, or with --json one object with the keys
// described in the README (the text then goes nowhere).
struct Report {
  bool json = false;
  // An ordered_json keeps the keys in the order the command sets them: "command" first, then the
  // command's own keys, then "result" last.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  std::ostringstream sink;
  // With --json the text goes into a string stream that is never printed, so one body serves both
  // output forms.
  std::ostream& Out() { return json ? sink : std::cout; }
};

// Runs one command; with --json the object is printed at the end, "result" "ok", or "error" with
// the message when the command fails (which then also ends vexcli with its exit code).
void Run(const char* command, bool json, const std::function<void(Report&)>& body) {
  Report r;
  r.json = json;
  // Set before the body runs, so even a failed command's JSON names it, e.g. "config show".
  r.j["command"] = std::string("config ") + command;
  try {
    // Only vex Exceptions get the JSON error object; any other exception leaves without printing
    // anything.
    body(r);
  } catch (const Exception& e) {
    if (json) {
      r.j["result"] = "error";
      r.j["message"] = e.what();
      std::cout << r.j.dump(2) << std::endl;
    }
    // Rethrown after printing, so the exit code still comes from the exception (a TExitError's
    // code, or the scheme's mapping in main).
    throw;
  }
  if (json) {
    r.j["result"] = "ok";
    std::cout << r.j.dump(2) << std::endl;
  }
}

// The variant taken when --app is not given: the current sequence firmware of each model.
int DefaultApp(TVexModel m) {
  // For example, Vex215 gives 0, Vex316 gives 17, and Vex324 or Vex924 fall to the default 8.
  switch (m) {
    case TVexModel::Vex215:
    case TVexModel::Vex733:
    case TVexModel::Vex748:
      return 0;
    case TVexModel::Vex316:
      return 17;
    default:
      return 8;
  }
}

// Picks the placeholder for LabeledEdit1 in a preset file: "000000" for these four models, "00000"
// for the others.
bool SixDigitId(TVexModel m) {
  return m == TVexModel::Vex215 || m == TVexModel::Vex216 || m == TVexModel::Vex308 || m == TVexModel::Vex316;
}

// Vex733 and Vex748 have no configurator: preset refuses them, and show and diff load them with a
// null TIsaMaps1.
bool HasSequences(TVexModel m) { return m != TVexModel::Vex733 && m != TVexModel::Vex748; }

// Captions of the editor's fields, which are also the keys of the image files.
std::vector<std::pair<std::string, std::string>> EditorFields(TVexModel m) {
  // The rack models and Vex733/Vex748 use the longer "Detection Time" and "Clearance Time"
  // captions; the keys stay the same.
  const bool rack9 = m == TVexModel::Vex924 || m == TVexModel::Vex932 || m == TVexModel::Vex936 ||
                     m == TVexModel::Vex733 || m == TVexModel::Vex748;
  // The keys' order is also the order of the values LoadConfig returns, which Show, FieldsJson and
  // Diff match to these entries by index.
  std::vector<std::pair<std::string, std::string>> f = {
      {"LabeledEdit10", "Modbus ID <1~31>:"},
      {"LabeledEdit11", rack9 ? "Detection Time <3~250mS>:" : "Detection <3~250mS>:"},
      {"LabeledEdit12", rack9 ? "Clearance Time <3~250ms>:" : "Clearance <3~250ms>:"}};
  // Vex733 adds four timer fields, so its list has seven entries against three for every other
  // model.
  if (m == TVexModel::Vex733) {
    f.push_back({"LabeledEdit20", "Pulse Timer <0~65000mS>:"});
    f.push_back({"LabeledEdit21", "Block-1 Timer <0~65000mS>:"});
    f.push_back({"LabeledEdit22", "Block-2 Timer <0~65000mS>:"});
    f.push_back({"LabeledEdit23", "Block-3 Timer <0~65000mS>:"});
  }
  return f;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  // Puts a separator only between items: {"a","b","c"} gives "a, b, c", and an empty vector gives
  // "".
  for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

// The configurator's values and the channel lines, as its window shows them.
void PrintIsa(const TIsaMaps1& isa, std::ostream& out) {
  out << "\n" << TIsaMaps1::cCaption << "\n";
  for (const TEdit& e : isa.Edits)
    if (e.Enabled) out << e.Caption() << " " << e.Text() << "\n";
  for (const TEdit& d : isa.Delays)
    if (d.Enabled) out << d.Caption() << " " << d.Text() << "\n";
  std::string group;
  // A group header is printed whenever the group changes from the previous enabled box. A group
  // whose boxes are all disabled gets no header, and a group that is not contiguous in cOptDefs
  // would be printed twice.
  for (int b = 0; b < obCount; ++b) {
    const TCheckBox& box = isa.Boxes[static_cast<size_t>(b)];
    if (!box.Enabled) continue;
    if (group != cOptDefs[b].group) {
      group = cOptDefs[b].group;
      out << group << ":\n";
    }
    out << "  [" << (box.Checked() ? "x" : " ") << "] " << box.Caption << "\n";
  }
  out << "\nDevice Input Channels:\n";
  // The channel lines are printed as they are, one per input, including those whose controls are
  // disabled above.
  for (const std::string& line : isa.ChnLines) out << line << "\n";
}

// The same as JSON: "settings" (caption, value), "options" (group, caption, checked) and
// "channels" (one line per input).
void IsaJson(const TIsaMaps1& isa, nlohmann::ordered_json& j) {
  // Filters out disabled edits, delays and boxes exactly as PrintIsa does, so the text and the
  // JSON list the same items.
  auto settings = nlohmann::ordered_json::array();
  for (const TEdit& e : isa.Edits)
    if (e.Enabled) settings.push_back({{"caption", e.Caption()}, {"value", e.Text()}});
  for (const TEdit& d : isa.Delays)
    if (d.Enabled) settings.push_back({{"caption", d.Caption()}, {"value", d.Text()}});
  auto options = nlohmann::ordered_json::array();
  for (int b = 0; b < obCount; ++b) {
    const TCheckBox& box = isa.Boxes[static_cast<size_t>(b)];
    if (box.Enabled)
      options.push_back({{"group", cOptDefs[b].group}, {"caption", box.Caption}, {"checked", box.Checked()}});
  }
  j["settings"] = settings;
  j["options"] = options;
  j["channels"] = isa.ChnLines;
}

// Builds a preset model file from nothing read from disk. The fields come from the id option and
// from the detection and clearance edits that SetupForModel and the preset leave behind.
void Preset(const ConfigOptions& o, Report& r) {
  const TVexModel m = ModelByName(o.model);
  const TVexModelInfo& info = VexModelInfo(m);
  if (!HasSequences(m)) throw Exception(std::string(info.shown) + " has no alarm sequences");
  // Without --app, a Vex324 preset uses variant 8 (see DefaultApp).
  const int app = o.app >= 0 ? o.app : DefaultApp(m);
  PlainField idField(o.id, "--id");
  // The --id text is parsed and range-checked to 1..31 here, before anything is written. Because
  // the callback runs Preset inside Checked, a bad value is a refusal.
  const int64_t id = LbEdttoInt(idField, 1, 31);
  TIsaMaps1 isa;
  // Local edits that SetupForModel receives. Their text, read after the preset is applied, becomes
  // LabeledEdit11 and LabeledEdit12 in the file.
  TEdit det("Detection:"), clr("Clearance:");
  SetupForModel(isa, m, app, &det, &clr);
  // The preset is chosen only after setup, so each Default call applies to the configurator as
  // this model and variant lay it out.
  if (o.preset == "T")
    isa.DefaultT();
  else if (o.preset == "A")
    isa.DefaultA();
  else if (o.preset == "N")
    isa.DefaultN();
  else
    throw Exception("Unknown preset \"" + o.preset + "\" (T, A or N)");
  const TEepKeys fields = {{"LabeledEdit1", SixDigitId(m) ? "000000" : "00000"},
                           {"LabeledEdit2", ""},
                           {"LabeledEdit10", std::to_string(id)},
                           {"LabeledEdit11", det.Text()},
                           {"LabeledEdit12", clr.Text()}};
  // The header records only the program's caption and version, and its first two fields are left
  // empty.
  const TEepHeader header{"", "", std::string(cMainCaption) + ", " + cVersionLabel};
  // Writes the model's own section (info.form) of the output file; the help says other sections
  // already in it are kept.
  TEepFile(info.form).SaveConfig(o.out, header, fields, &isa);
  r.Out() << "Saved \"Default - " << o.preset << "\" for " << info.shown << " (variant " << app << ") to "
          << o.out << "\n";
  // "edition" carries the variant number, and "section" the section name that was written.
  r.j["model"] = info.shown;
  r.j["edition"] = app;
  r.j["section"] = info.form;
  r.j["file"] = o.out;
  r.j["preset"] = o.preset;
}

// The file's fields as JSON: key, caption, value.
nlohmann::ordered_json FieldsJson(const std::vector<std::pair<std::string, std::string>>& captions,
                                  const std::vector<std::string>& values) {
  auto f = nlohmann::ordered_json::array();
  // Assumes values has at least as many entries as captions; Show's values come from LoadConfig
  // with exactly those keys.
  for (size_t k = 0; k < captions.size(); ++k)
    f.push_back({{"key", captions[k].first}, {"caption", captions[k].second}, {"value", values[k]}});
  return f;
}

// Shows a file through the model's editor without a device. Missing keys are filled with defaults
// and reported, and the read is not refused.
void Show(const ConfigOptions& o, Report& r) {
  const TVexModel m = ModelByName(o.model);
  const TVexModelInfo& info = VexModelInfo(m);
  const int app = o.app >= 0 ? o.app : DefaultApp(m);
  TEepFile file(info.form);
  // Checks that the file has this model's section before any parsing, so a file for another model
  // fails here; a failure becomes a refusal through Checked in the callback.
  TEepFile::RequireSection(o.file, info.form);

  const auto captions = EditorFields(m);
  std::vector<std::string> keys;
  for (const auto& c : captions) keys.push_back(c.first);
  // Left null for models without sequences. LoadConfig then gets nullptr and reads only the plain
  // fields.
  std::unique_ptr<TIsaMaps1> isa;
  if (HasSequences(m)) {
    isa = std::make_unique<TIsaMaps1>();
    SetupForModel(*isa, m, app, nullptr, nullptr);
  }
  std::vector<std::string> missing;
  const std::vector<std::string> values = file.LoadConfig(o.file, keys, isa.get(), &missing);

  std::ostream& out = r.Out();
  out << info.shown << " configuration, variant " << app << ", section " << info.form << "\n";
  for (size_t k = 0; k < captions.size(); ++k) out << captions[k].second << " " << values[k] << "\n";
  // In JSON mode the missing keys appear only under "missing", so stderr stays quiet.
  if (!missing.empty() && !r.json) std::cerr << "Missing keys (defaults used): " << Join(missing) << "\n";
  r.j["model"] = info.shown;
  r.j["edition"] = app;
  r.j["section"] = info.form;
  r.j["file"] = o.file;
  r.j["fields"] = FieldsJson(captions, values);
  r.j["missing"] = missing;
  // A model without a configurator stops after the fields, and its JSON has no settings, options
  // or channels.
  if (!isa) return;
  PrintIsa(*isa, out);
  IsaJson(*isa, r.j);
}

// ---- against a device: the model's configuration editor on the command line's hub ----

struct NoDesktop : IDesktop {
  bool RaiseWindow(const std::string&) override { return false; }
  bool FileExists(const std::string&) const override { return false; }
  void Open(const std::string&) override {}
};

// The editor of the connected model (or of --model) with what it needs around it.
struct Session {
  // The initializer order follows the member order below. desktop and link are declared before
  // main, so both exist when main's constructor takes them.
  explicit Session(TPorts1& hub) : p(hub), link(MakeMainLink(hub)), main(*link, desktop) {}
  // Builds a fresh editor each call, replacing any earlier one. Discovery runs even when --model
  // is given.
  TVexCfg1& Editor(const std::string& model, const std::string& dataDir) {
    TVexModel m = TVexModel::Vex324;
    // An unknown --model name becomes a refusal (exit 2) before anything is sent.
    if (!model.empty()) m = Checked([&] { return ModelByName(model); });
    p.Button1Click();  // "Discovery": the model and its variant
    if (model.empty()) {
      bool found = false;
      // Takes the first model whose fid matches. Vex215 is compared with the discovered BotReg,
      // and every other model with BotMod.
      for (const TVexModelInfo& i : VexModels())
        if (!found && (i.model == TVexModel::Vex215 ? p.BotReg == i.fid : p.BotMod == i.fid)) {
          m = i.model;
          found = true;
        }
      // The Vex324 start value is never used without --model: either a model matches or the
      // command is refused here.
      if (!found) Refuse("The device (Boot ID: " + p.BootId + ") is no model with a configuration");
    }
    // The editor holds references to p, main and isa. ed is the last member, so it is destroyed
    // first, while those are still alive.
    ed = std::make_unique<TVexCfg1>(CfgMember(m), p, main, isa);
    ed->Program = std::string(cMainCaption) + ", " + cVersionLabel;
    if (!dataDir.empty()) ed->DataDir = dataDir;
    return *ed;
  }
  TPorts1& p;
  NoDesktop desktop;
  std::unique_ptr<IMainLink> link;
  TMain1 main;
  TIsaMaps1 isa;
  std::unique_ptr<TVexCfg1> ed;
};

// Options of the device subcommands. A single instance is shared by them all; each callback reads
// only the flags its own subcommand registered.
struct DeviceOptions {
  std::string model, file, dir;
  bool store = false, restart = false, write = false, json = false;
};

// The editor's model, variant, fields, grid, options and (with sequences) the configurator.
void EditorJson(TVexCfg1& e, const TIsaMaps1& isa, nlohmann::ordered_json& j) {
  j["model"] = e.Info.shown;
  j["edition"] = e.AppSof();
  j["section"] = e.FormName();
  auto f = nlohmann::ordered_json::array();
  // Only visible fields are listed, so the JSON shows the same fields as the editor's layout for
  // this model and variant.
  for (TCfgEdit* x : e.Fields())
    if (x->Visible) f.push_back({{"key", x->Key}, {"caption", x->Caption()}, {"value", x->Text()}});
  j["fields"] = f;
  if (e.GridActive()) {
    auto g = nlohmann::ordered_json::array();
    // One entry per grid row. H wins over B when both are checked, and "-" means neither.
    for (const THornBell& h : e.Grid) g.push_back(h.H.Checked() ? "H" : h.B.Checked() ? "B" : "-");
    j["horn_bell"] = g;
  }
  if (e.Row.Options)
    j["options_editor"] = {{e.CommDiag.Caption, e.CommDiag.Checked()},
                           {e.DxLock.Caption, e.DxLock.Checked()}};
  // The configurator part appears only when the editor has sequences and the current layout shows
  // them.
  if (e.Row.Sequences && e.Layout().sequence) IsaJson(isa, j);
}

void PrintEditor(TVexCfg1& e, std::ostream& out) {
  out << e.Info.shown << " configuration, variant " << e.AppSof() << ", section " << e.FormName() << "\n";
  for (TCfgEdit* f : e.Fields())
    if (f->Visible) out << f->Caption() << " " << f->Text() << "\n";
  if (e.GridActive()) {
    out << "Horn / Bell:";
    // Grid rows are numbered from 1 with two digits, e.g. " 01=H 02=- 03=B".
    for (size_t i = 0; i < e.Grid.size(); ++i)
      out << " " << InttoZero(static_cast<int64_t>(i + 1), 2) << "="
          << (e.Grid[i].H.Checked()   ? "H"
              : e.Grid[i].B.Checked() ? "B"
                                      : "-");
    out << "\n";
  }
  if (e.Row.Options)
    out << "Options: [" << (e.CommDiag.Checked() ? "x" : " ") << "] " << e.CommDiag.Caption << "  ["
        << (e.DxLock.Checked() ? "x" : " ") << "] " << e.DxLock.Caption << "\n";
}

// A Read Config that found the device's stored values out of range says so; the read stands.
void Warn(TVexCfg1& e, Report& r) {
  // The key is always set and holds an empty string when the read found nothing out of range.
  r.j["warning"] = e.ReadWarning;
  if (!e.ReadWarning.empty() && !r.json)
    std::cerr << "Warning: the device's stored configuration is out of range: " << e.ReadWarning << "\n";
}

void DeviceRead(TLinkRun& run, const DeviceOptions& o, Report& r) {
  Session s(run.Hub);
  TVexCfg1& e = s.Editor(o.model, o.dir);
  // Read Config fills the editor, and with sequences also s.isa, before anything is printed.
  e.Button1Click();
  PrintEditor(e, r.Out());
  if (e.Row.Sequences && e.Layout().sequence) PrintIsa(s.isa, r.Out());
  Warn(e, r);
  EditorJson(e, s.isa, r.j);
  // With -o the configuration is saved after it was read and shown; the confirmation goes to
  // stderr so stdout keeps only the configuration.
  if (!o.file.empty()) {
    e.SaveConfig(o.file);
    if (!r.json) std::cerr << "Saved to " << o.file << "\n";
    r.j["file"] = o.file;
  }
}

// The device's "Eprom State" after a write, read back.
void WriteState(TVexCfg1& e, Report& r) {
  // Reads the device's state after the write, so "state" shows what the device reports rather than
  // what was sent.
  e.ReadState();
  r.j["state"] = e.LabeledEdit3.Text();
}

void DeviceWrite(TLinkRun& run, const DeviceOptions& o, Report& r) {
  Session s(run.Hub);
  TVexCfg1& e = s.Editor(o.model, o.dir);
  // The file's section is checked against the detected model before the device is read, so a file
  // for another model is refused with nothing sent.
  Checked([&] { TEepFile::RequireSection(o.file, e.FormName()); });
  e.Button1Click();  // what the file does not carry (the horn/bell grid) stays as the device has it
  Warn(e, r);
  // Loaded after the read, so the values from the file replace the read ones while anything the
  // file lacks keeps the device's value.
  Checked([&] { e.LoadConfig(o.file); });
  run.Check([&] { e.Button2Click(); });  // validates everything before the first register is written
  std::vector<std::string> done = {"Write Config Complete"};
  r.Out() << "Write Config Complete\n";
  if (o.store) {
    // Set Eeprom runs only after Write Config succeeded; a failure in Button2Click leaves via the
    // exception and stores nothing.
    e.Button3Click();
    r.Out() << "Write Eeprom Complete\n";
    done.push_back("Write Eeprom Complete");
  }
  // The state is read, and the JSON built, before the optional restart.
  WriteState(e, r);
  EditorJson(e, s.isa, r.j);
  r.j["file"] = o.file;
  // Restart comes last, after the state was read and the JSON was filled.
  if (o.restart) {
    e.Button4Click();
    r.Out() << "Reset Complete\n";
    done.push_back("Reset Complete");
  }
  r.j["done"] = done;
}

void DeviceBackup(TLinkRun& run, const DeviceOptions& o, Report& r) {
  Session s(run.Hub);
  TVexCfg1& e = s.Editor(o.model, o.dir);
  e.Button1Click();
  Warn(e, r);
  // The backup file's name is taken from LabeledEdit1 as Read Config left it, before Button6Click
  // saves it.
  const std::string file = e.BackupFile(e.LabeledEdit1.Text());
  e.Button6Click();
  r.Out() << file << "\n";
  EditorJson(e, s.isa, r.j);
  r.j["file"] = file;
}

void DeviceRestore(TLinkRun& run, const DeviceOptions& o, Report& r) {
  Session s(run.Hub);
  TVexCfg1& e = s.Editor(o.model, o.dir);
  // Without --write the device is not read first, and only the backup file fills the editor.
  if (o.write) {
    e.Button1Click();  // the grid as the device has it
    Warn(e, r);
  }
  // The name is taken from the hub's UniqeId before Button7Click identifies the unit again.
  const std::string file = e.BackupFile(run.Hub.UniqeId);
  run.Check([&] { e.Button7Click(); });  // identifies, then loads the unit's backup file
  if (!r.json) std::cerr << "Loaded " << file << "\n";
  PrintEditor(e, r.Out());
  if (e.Row.Sequences && e.Layout().sequence) PrintIsa(s.isa, r.Out());
  r.j["file"] = file;
  // Stays empty without --write, so "done" is then an empty array.
  std::vector<std::string> done;
  if (o.write) {
    run.Check([&] { e.Button2Click(); });
    r.Out() << "Write Config Complete\n";
    done.push_back("Write Config Complete");
    WriteState(e, r);
  }
  EditorJson(e, s.isa, r.j);
  r.j["done"] = done;
}

// store selects Set Eeprom, followed by a state read-back; otherwise the device is restarted
// without one.
void DeviceCommand(TLinkRun& run, const DeviceOptions& o, bool store, Report& r) {
  Session s(run.Hub);
  TVexCfg1& e = s.Editor(o.model, o.dir);
  r.j["model"] = e.Info.shown;
  r.j["edition"] = e.AppSof();
  if (store) {
    e.Button3Click();
    r.Out() << "Write Eeprom Complete\n";
    WriteState(e, r);
    r.j["done"] = {"Write Eeprom Complete"};
  } else {
    e.Button4Click();
    r.Out() << "Reset Complete\n";
    r.j["done"] = {"Reset Complete"};
  }
}

// ---- diff: two image files in the configurator's terms ----

struct Side {
  // The values follow EditorFields' order; isa is null for models without sequences.
  std::vector<std::string> values;
  std::unique_ptr<TIsaMaps1> isa;
};

// Loads a file the way Show does, without collecting missing keys: the section check comes first,
// then the configurator is set up for the model and variant.
Side LoadSide(const std::string& file, TVexModel m, int app) {
  const TVexModelInfo& info = VexModelInfo(m);
  TEepFile::RequireSection(file, info.form);
  Side r;
  std::vector<std::string> keys;
  for (const auto& c : EditorFields(m)) keys.push_back(c.first);
  if (HasSequences(m)) {
    r.isa = std::make_unique<TIsaMaps1>();
    SetupForModel(*r.isa, m, app, nullptr, nullptr);
  }
  r.values = TEepFile(info.form).LoadConfig(file, keys, r.isa.get());
  return r;
}

int Diff(const ConfigOptions& o, const std::string& other, Report& r) {
  const TVexModel m = ModelByName(o.model);
  const int app = o.app >= 0 ? o.app : DefaultApp(m);
  // Both files are read with the same model and variant, so b.isa exists whenever a.isa does and
  // their lists have the same sizes.
  Side a = LoadSide(o.file, m, app), b = LoadSide(other, m, app);
  int n = 0;
  auto diffs = nlohmann::ordered_json::array();
  // Reports only unequal pairs, showing an empty side as "(empty)", and counts them in n.
  auto line = [&n, &r, &diffs](const std::string& what, const std::string& x, const std::string& y) {
    if (x == y) return;
    diffs.push_back({{"what", what}, {"a", x}, {"b", y}});
    r.Out() << what << " " << (x.empty() ? "(empty)" : x) << " -> " << (y.empty() ? "(empty)" : y) << "\n";
    ++n;
  };
  const auto captions = EditorFields(m);
  for (size_t k = 0; k < captions.size(); ++k) line(captions[k].second, a.values[k], b.values[k]);
  if (a.isa) {
    // x and y are not const because SelectChannels changes which channel the lists show.
    TIsaMaps1 &x = *a.isa, &y = *b.isa;
    for (size_t k = 0; k < x.Edits.size(); ++k)
      if (x.Edits[k].Enabled) line(x.Edits[k].Caption(), x.Edits[k].Text(), y.Edits[k].Text());
    for (size_t k = 0; k < x.Delays.size(); ++k)
      if (x.Delays[k].Enabled) line(x.Delays[k].Caption(), x.Delays[k].Text(), y.Delays[k].Text());
    for (int k = 0; k < obCount; ++k) {
      const TCheckBox &bx = x.Boxes[static_cast<size_t>(k)], &by = y.Boxes[static_cast<size_t>(k)];
      if (bx.Enabled)
        line(std::string(cOptDefs[k].group) + ": " + bx.Caption, bx.Checked() ? "[x]" : "[ ]",
             by.Checked() ? "[x]" : "[ ]");
    }
    static const char* const props[] = {"Color", "Flash", "Sound", "Relay"};
    // Gives the selected item's text, or "" when nothing is selected (ItemIndex -1) or the index
    // is past the list.
    auto text = [](const TComboList& l) {
      return l.ItemIndex >= 0 && l.ItemIndex < static_cast<int>(l.Items.size())
                 ? l.Items[static_cast<size_t>(l.ItemIndex)]
                 : std::string();
    };
    // Selects the same single input in both files and then compares the per-input lists, so each
    // difference names its input, e.g. "Input 03 ...".
    for (int i = 1; i <= x.Siz; ++i) {
      x.SelectChannels({i});
      y.SelectChannels({i});
      const std::string in = "Input " + InttoZero(i, 2);
      // The channel line is compared without its first five characters.
      line(in + ":", x.ChnLines[static_cast<size_t>(i - 1)].substr(5),
           y.ChnLines[static_cast<size_t>(i - 1)].substr(5));
      for (int st = isAlm; st <= isMom; ++st)
        for (int p = ipColor; p <= ipRelay; ++p)
          line(in + " " + cStateCaption[st] + " " + props[p], text(x.List(TIsaState(st), TIsaProp(p))),
               text(y.List(TIsaState(st), TIsaProp(p))));
      line(in + " First Alarm Lock", text(x.List(isAlm, ipLock)), text(y.List(isAlm, ipLock)));
      line(in + " Acknowledged Reset", text(x.List(isAck, ipReset)), text(y.List(isAck, ipReset)));
      // The inversion box is compared only when the first file's box is enabled for this input.
      if (x.InpInvBox.Enabled)
        line(in + " " + x.InpInvBox.Caption, x.InpInvBox.State == cbChecked ? "[x]" : "[ ]",
             y.InpInvBox.State == cbChecked ? "[x]" : "[ ]");
    }
  }
  if (n == 0) r.Out() << "No differences\n";
  r.j["model"] = VexModelInfo(m).shown;
  r.j["edition"] = app;
  r.j["a"] = o.file;
  r.j["b"] = other;
  r.j["differences"] = diffs;
  // The count becomes the exit code: 0 when equal and 1 when any pair differs; errors are handled
  // in the callback.
  return n == 0 ? 0 : 1;
}

}  // namespace

void AddConfigCommands(CLI::App& app) {
  // Held in a shared_ptr because the parsed values are read by callbacks that run after this
  // function returns.
  auto o = std::make_shared<ConfigOptions>();
  auto* config = app.add_subcommand("config", "Configuration image files (.eep backups, .eem model files)");
  // Exactly one of the config subcommands must be given, which is why the shared option structs
  // never mix values.
  config->require_subcommand(1);
  config->footer(
      "Exit codes as for every command (vexcli --help): a damaged or out-of-range file or value is refused\n"
      "with 2 before anything is sent; write, store and restart end with 3 when they fail after the device\n"
      "took a write. diff: 0 equal, 1 differ, 2 error. With --json a failure is also printed as \"result\":\n"
      "\"error\" with \"message\". A device whose stored configuration is out of range is read with a\n"
      "warning (\"warning\" with --json), not refused.");

  auto* preset = config->add_subcommand("preset", "Write a model file from a sequence preset");
  preset->add_option("PRESET", o->preset, "T, A or N (\"Default - T\", \"Default - A\", \"Default - N\")")
      ->required()
      ->check(CLI::IsMember({"T", "A", "N"}));
  preset
      ->add_option("--model", o->model,
                   "model: vex215, vex216, vex308, vex316, vex324, vex924, vex932, vex936")
      ->capture_default_str();
  preset->add_option("--app", o->app, "application variant (AppSof); default: the model's current one")
      ->check(CLI::Range(0, 255));
  preset->add_option("--id", o->id, "Modbus ID written to the file <1~31>")->capture_default_str();
  preset->add_option("-o,--output", o->out, "model file to write (.eem); sections already in it are kept")
      ->required();
  preset->add_flag("--json", o->json, "one JSON object instead of the text (keys in the README)");
  // Preset sends nothing, so Checked turns any failure into a refusal; Run prints the JSON error
  // first and then rethrows.
  preset->callback([o] { Run("preset", o->json, [&](Report& r) { Checked([&] { Preset(*o, r); }); }); });

  auto* show =
      config->add_subcommand("show", "Show an image file as the editor and the configurator read it");
  show->add_option("FILE", o->file, "image file (.eep or .eem)")->required()->check(CLI::ExistingFile);
  show->add_option("--model", o->model, "model whose editor reads the file")->capture_default_str();
  show->add_option("--app", o->app, "application variant (AppSof); default: the model's current one")
      ->check(CLI::Range(0, 255));
  show->add_flag("--json", o->json, "one JSON object instead of the text (keys in the README)");
  show->callback([o] { Run("show", o->json, [&](Report& r) { Checked([&] { Show(*o, r); }); }); });

  auto other = std::make_shared<std::string>();
  auto* diff = config->add_subcommand(
      "diff",
      "Show what differs between two image files, per field and per input (exit 0 equal, 1 differ, 2 error)");
  diff->add_option("A", o->file, "first image file (.eep or .eem)")->required()->check(CLI::ExistingFile);
  diff->add_option("B", *other, "second image file")->required()->check(CLI::ExistingFile);
  diff->add_option("--model", o->model, "model whose editor reads the files")->capture_default_str();
  diff->add_option("--app", o->app, "application variant (AppSof); default: the model's current one")
      ->check(CLI::Range(0, 255));
  diff->add_flag("--json", o->json, "one JSON object instead of the text (keys in the README)");
  diff->callback([o, other] {
    // Stays 2 if Run throws, so errors exit with 2 as the help promises.
    int rc = 2;
    try {
      Run("diff", o->json, [&](Report& r) { rc = Diff(*o, *other, r); });
    } catch (const Exception& e) {
      // stdout is flushed before the error message so the partial output comes before the error.
      std::cout.flush();
      std::cerr << e.what() << "\n";
    }
    // Also thrown for the plain "differ" result 1. The empty message makes nothing more appear on
    // stderr.
    if (rc != 0) throw TExitError(static_cast<TExit>(rc), "");  // the message is out already
  });

  // against a device
  auto d = std::make_shared<DeviceOptions>();
  using Body = std::function<void(TLinkRun&, Report&)>;
  // The outer [&] captures are used only while this function runs. The callback copies d, name and
  // body, which it still needs when the subcommand runs later.
  auto device = [&](const char* name, const char* help, Body body) {
    CLI::App* c = LinkCommand(*config, name, help, [d, name, body](TLinkRun& run) {
      Run(name, d->json, [&](Report& r) { body(run, r); });
    });
    c->add_option("--model", d->model, "model of the device (default: the one identification finds)");
    c->add_flag("--json", d->json, "one JSON object instead of the text (keys in the README)");
    return c;
  };
  // Only backup and restore take --dir, because Session::Editor passes it on as the editor's
  // DataDir.
  auto dirOption = [&](CLI::App* c) {
    c->add_option("--dir", d->dir,
                  "folder below which <Model>/Config holds the backups (default: the program's)");
  };
  {
    CLI::App* c = device("read", "Read Config: the editor's values, then one channel line per input",
                         [d](TLinkRun& run, Report& r) { DeviceRead(run, *d, r); });
    c->add_option("-o,--output", d->file, "also save the configuration to this image file (.eep)");
  }
  {
    CLI::App* c =
        device("write", "Write Config from an image file (everything is validated before anything is sent)",
               [d](TLinkRun& run, Report& r) { DeviceWrite(run, *d, r); });
    c->add_option("FILE", d->file, "image file (.eep or .eem)")->required()->check(CLI::ExistingFile);
    c->add_flag("--store", d->store, "then Set Eeprom: the device stores the configuration");
    c->add_flag("--restart", d->restart, "then Restart the device");
  }
  // The backup file's name is printed on stdout, which makes it easy to use in scripts.
  dirOption(device("backup", "Read Config and save it to the device's backup file <Model>/Config/SN<ID>.eep",
                   [d](TLinkRun& run, Report& r) { DeviceBackup(run, *d, r); }));
  {
    CLI::App* c = device("restore", "Load the connected device's backup file and show it",
                         [d](TLinkRun& run, Report& r) { DeviceRestore(run, *d, r); });
    dirOption(c);
    c->add_flag("--write", d->write, "then Write Config to the device");
  }
  // store and restart both run DeviceCommand; the bool chooses between Set Eeprom and restart.
  device("store", "Set Eeprom: the device stores its working configuration (0, $1234, $8888)",
         [d](TLinkRun& run, Report& r) { DeviceCommand(run, *d, true, r); });
  device("restart", "Restart the device (0, $1234, $9999)",
         [d](TLinkRun& run, Report& r) { DeviceCommand(run, *d, false, r); });
}

}  // namespace vex::cli
