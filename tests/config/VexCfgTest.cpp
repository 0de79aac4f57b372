// The configuration editors of every model against the simulated device: what Read Config asks
// for, a whole round trip through the device and its EEPROM, validation that keeps the device
// untouched, the image files (backup and restore, model files), the configurator's placement
// and the idle check that closes an editor facing another model.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "config/EepFile.h"
#include "config/VexCfg.h"
#include "emu/Device.h"
#include "emu/Server.h"
#include "shell/Instances.h"

namespace vex {
namespace {

namespace fs = std::filesystem;

// Desktop stub for the instances: each window raise and file check answers false and Open does
// nothing, so no test depends on the host's desktop.
struct NoDesktop : IDesktop {
  bool RaiseWindow(const std::string&) override { return false; }
  bool FileExists(const std::string&) const override { return false; }
  void Open(const std::string&) override {}
};

// A window of the registry that records what the editors do with it.
struct FakeWindow : IToolWindow {
  // Set only by Show; Visible reports it, which is how the placement test sees that the
  // configurator was shown.
  bool shown = false;
  TBounds bounds;
  // Counters of StopScan and MoveTo calls; the tests compare them with exact numbers, so one extra
  // stop or move fails them.
  int stops = 0, moves = 0;
  bool Visible() const override { return shown; }
  void Show() override { shown = true; }
  TBounds Bounds() const override { return bounds; }
  // Only Left and Top change and the size stays as set; each call counts as a move even when the
  // position does not change.
  void MoveTo(int left, int top) override {
    bounds.Left = left;
    bounds.Top = top;
    ++moves;
  }
  void StopScan() override { ++stops; }
};

// Dialogs answered from a script: the file to pick, or cancel.
struct ScriptDialogs : ICfgDialogs {
  // The file name every dialog answers with; the empty string makes both OpenFile and SaveFile
  // return false, as a cancel would.
  std::string pick;  // "" cancels
  // A copy of each dialog as the editor filled it, taken before FileName is written, so tests can
  // check InitialDir and DefaultExt and count how many dialogs opened.
  std::vector<TCfgFileDialog> seen;
  bool OpenFile(TCfgFileDialog& d) override { return Answer(d); }
  bool SaveFile(TCfgFileDialog& d) override { return Answer(d); }
  // Shared by both dialog kinds: it records first, so cancelled dialogs are counted too, then
  // either leaves the dialog untouched and cancels or puts pick into FileName and accepts.
  bool Answer(TCfgFileDialog& d) {
    seen.push_back(d);
    if (pick.empty()) return false;
    d.FileName = pick;
    return true;
  }
};

// The message of what f raises ("" when nothing).
std::string MessageOf(const std::function<void()>& f) {
  // Only exceptions derived from std::exception are caught; anything else propagates out of the
  // test. A throw with an empty message also gives "", so callers look for a part of the text
  // instead of testing for emptiness.
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::string ReadAll(const std::string& f) {
  // Binary mode keeps line ends as they are in the file; a file that cannot be opened gives an
  // empty string.
  std::ifstream in(f, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file without its "SaveDateTime" lines and with its history section names cut to the
// form name: what must be equal between two saves of the same configuration.
std::string Comparable(const std::string& f) {
  // Works on the whole text at once; each kept line gets "\n" appended, so a last line without a
  // line end compares equal to one with it.
  std::istringstream in(ReadAll(f));
  std::string line, out;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test: only lines that begin with "SaveDateTime=" are
    // dropped, so the save time never makes two saves differ.
    if (line.rfind("SaveDateTime=", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

// One function 0x03 request as the hub's log shows it (TCP frames: 7 header bytes first).
struct TRead {
  // Start register and word count of one request; the defaulted equality compares both, which lets
  // EXPECT_EQ compare whole request sequences.
  int reg, count;
  bool operator==(const TRead&) const = default;
};

// Turns a hub log line of the form "Tx[...]= 00 01 ..." into its bytes; a line that does not start
// with "Tx[" or has no "]= " gives an empty vector.
std::vector<uint8_t> TxBytes(const std::string& line) {
  std::vector<uint8_t> b;
  const size_t eq = line.find("]= ");
  if (line.rfind("Tx[", 0) != 0 || eq == std::string::npos) return b;
  // eq + 3 skips "]= "; each whitespace-separated token is then read as base 16, so "1A" becomes
  // 26, and a token that is not hex makes std::stoi throw.
  std::istringstream hex(line.substr(eq + 3));
  std::string byte;
  while (hex >> byte) b.push_back(static_cast<uint8_t>(std::stoi(byte, nullptr, 16)));
  return b;
}

// Declared ahead so Said can be named before CfgRig is complete; its body follows the class and
// reads rig.in.
class CfgRig;
bool Said(const CfgRig& rig, const std::string& message);

// A simulated device served over TCP plus a full set of instances connected to it, in a directory
// of its own; each test builds one, and the destructor takes all of it down.
class CfgRig {
 public:
  // blank >= 0: the board's stored configuration reads that word everywhere
  explicit CfgRig(const std::string& key, int edition = -1, uint16_t uniqueId = 1, int blank = -1) {
    // The directory is created before the instances or any editor can write into it.
    fs::create_directories(dir);
    auto dev = emu::MakeDevice(emu::ModelFor(key, -1, edition));
    dev->SetBootWait(50);
    // With uniqueId 0 both identity values are 0, which is how UnitWithoutUniqueIdHasNoBackup gets
    // a unit showing "n/a".
    dev->SetIdentity(uniqueId, uniqueId ? 0x2E0A3C00 : 0, 1);
    // Without blank the device keeps its own record; with 0 or 0xFFFF every stored configuration
    // word reads that value, as the BlankBoard cases need.
    if (blank >= 0) dev->SetBlankConfig(static_cast<uint16_t>(blank));
    emu::ServerOptions o;
    // The hub is not given this 0: its port edit is filled from emu->TcpPort() only after Start
    // below.
    o.tcpPort = 0;
    emu = std::make_unique<emu::EmuServer>(std::move(dev), o);
    emu->Start();
    in = std::make_unique<TInstances>(TStartInfo{(dir / "vexsim").string(), false}, store, desktop,
                                      (dir / "vexsim.ini").string());
    // The hub's network page gets the local host address and the server's port.
    TPorts1& p = in->Ports1;
    p.ActivePage = lpNetwork;
    p.LabeledEdit30 = "127.0.0.1";
    p.LabeledEdit31 = std::to_string(emu->TcpPort());
    p.LabeledEdit32 = "1";
    p.LabeledEdit33 = "5";
    p.LabeledEdit34 = "300";
    // Each editor keeps its files under the rig's directory, e.g. dir/Vex324/Config/SN04711.eep
    // for a backup, and answers its file dialogs from dialogs.pick.
    for (TVexCfg1* e : in->Editors()) {
      e->DataDir = dir.string();
      e->Dialogs = &dialogs;
    }
  }
  // Teardown order: the instances, whose hub talks to the server, go first, then the server with
  // its device, and only then the directory their files went to.
  ~CfgRig() {
    in.reset();
    emu.reset();
    fs::remove_all(dir);
  }
  // Dereferences what Editor returns, so the model must be one the instances have an editor for.
  TVexCfg1& Editor(TVexModel m) { return *in->Editor(m); }
  // Function 0x03 and 0x10 requests the hub sent since the log was last cleared.
  std::vector<TRead> Requests(uint8_t fn) const {
    std::vector<TRead> r;
    for (const std::string& line : in->Ports1.LogLines) {
      const std::vector<uint8_t> b = TxBytes(line);
      // Bytes 0 to 6 are the TCP header, byte 7 the function code, bytes 8-9 and 10-11 the start
      // register and the count, high byte first; e.g. "... 03 00 80 00 1A" gives {128, 26}.
      // Shorter frames are skipped.
      if (b.size() >= 12 && b[7] == fn) r.push_back({b[8] << 8 | b[9], b[10] << 8 | b[11]});
    }
    return r;
  }
  uint16_t Reg(uint16_t a) {
    // The server's thread works on the same device, so the word is read under the device's mutex.
    std::lock_guard<std::mutex> lock(emu->Dev().Mutex());
    return emu->Dev().Cfg(a);
  }
  // After a restart the device sits in its bootloader for a moment.
  void WaitRunning() {
    // Polls up to 100 times, 10 ms apart, about a second in all; a BootState of 0 ends the wait.
    for (int i = 0; i < 100; ++i) {
      {
        // The lock sits in its own block so it is released before the sleep and the server can run
        // the device meanwhile.
        std::lock_guard<std::mutex> lock(emu->Dev().Mutex());
        if (emu->Dev().BootState() == 0) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // FAIL() returns only from this function; the calling test goes on, so the reads that follow
    // fail as well.
    FAIL() << "the device did not restart";
  }

  // Process ID plus a per-rig counter gives each rig its own directory, so rigs of one run or of
  // parallel processes never share files; counter++ runs once per constructed rig.
  fs::path dir =
      fs::temp_directory_path() / ("vexcfg-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::unique_ptr<emu::EmuServer> emu;
  MapSettingsStore store;
  NoDesktop desktop;
  ScriptDialogs dialogs;
  // in is handed store and desktop, and its editors dialogs; all are declared before it and the
  // destructor resets it first, so it never outlives them.
  std::unique_ptr<TInstances> in;
  // Shared by all rigs of the process and bumped only in dir's initializer.
  static inline int counter = 0;
};

// The hub's status line ends with the operation's completion message.
bool Said(const CfgRig& rig, const std::string& message) {
  const std::string& s = rig.in->Ports1.Text(TConsoleText::Status);
  // A suffix test; the size check comes first so s.size() - message.size() cannot wrap around.
  // E.g. a status ending ", Read Config Complete" matches "Read Config Complete".
  return s.size() >= message.size() && s.compare(s.size() - message.size(), message.size(), message) == 0;
}

// ---- Read Config asks for the variant's record in three requests ----

struct SizeCase {
  const char* name;
  const char* key;
  int edition;
  TVexModel model;
  // The expected reads at register 128 and above, in order; each starts where the one before
  // ended, e.g. 128 + 26 = 154 and 154 + 26 = 180, and an empty list means no read reaches
  // register 128.
  std::vector<TRead> sequence;
};

// gtest prints a parameter through PrintTo when one exists, so failure messages name the case
// instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ReadSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadSizes, SequenceRequests) {
  const SizeCase& c = GetParam();
  CfgRig rig(c.key, c.edition);
  TVexCfg1& e = rig.Editor(c.model);
  // Cleared after the rig is built, so only this Read Config's requests are counted.
  rig.in->Ports1.ClearLog();
  ASSERT_TRUE(e.Button1Click());
  std::vector<TRead> seq;
  // Only reads at register 128 and above are compared; reads of lower registers made by the same
  // click are left out.
  for (const TRead& r : rig.Requests(0x03))
    if (r.reg >= 128) seq.push_back(r);
  EXPECT_EQ(seq, c.sequence);
  EXPECT_TRUE(Said(rig, "Read Config Complete"));
}

// Vex324 edition 8 reads 26 + 26 + 28 = 80 words, edition 6 reads 74, edition 4 and the Vex924 71,
// the Vex936 105 and the Vex216 edition 9 33; the legacy Vex216 and the Vald3 read none there. The
// lambda makes the case name the test name.
INSTANTIATE_TEST_SUITE_P(
    Variants, ReadSizes,
    ::testing::Values(
        SizeCase{"Vex324App8", "vex324", 8, TVexModel::Vex324, {{128, 26}, {154, 26}, {180, 28}}},
        SizeCase{"Vex324App6", "vex324", 6, TVexModel::Vex324, {{128, 24}, {152, 24}, {176, 26}}},
        SizeCase{"Vex324App4", "vex324", 4, TVexModel::Vex324, {{128, 23}, {151, 23}, {174, 25}}},
        SizeCase{"Vex924", "vex924", -1, TVexModel::Vex924, {{128, 23}, {151, 23}, {174, 25}}},
        SizeCase{"Vex936", "vex936", -1, TVexModel::Vex936, {{128, 35}, {163, 35}, {198, 35}}},
        SizeCase{"Vex216App9", "vex216", 9, TVexModel::Vex216, {{128, 11}, {139, 11}, {150, 11}}},
        SizeCase{"Vex216Legacy", "vex216", 11, TVexModel::Vex216, {}},
        SizeCase{"Vald3", "vald3", -1, TVexModel::Vex733, {}}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- a whole round trip for every member ----

struct TripCase {
  const char* name;
  const char* key;
  int edition;
  TVexModel model;
};

void PrintTo(const TripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<TripCase> {};

TEST_P(RoundTrip, WriteStoreRestartReadBack) {
  const TripCase& c = GetParam();
  CfgRig rig(c.key, c.edition);
  TVexCfg1& e = rig.Editor(c.model);
  TIsaMaps1& isa = rig.in->IsaMaps1;
  ASSERT_TRUE(e.Button1Click());
  // The rig's default uniqueId 1 is shown as five digits, and a fresh device reads as $01, Good.
  EXPECT_EQ(e.LabeledEdit1.Text(), "00001");
  EXPECT_EQ(e.LabeledEdit3.Text(), "$01, Good");

  // change the fields, the sequences, the grid and the pulse timers
  e.LabeledEdit10.SetText("7");
  e.LabeledEdit11.SetText("44");
  e.LabeledEdit12.SetText("55");
  // Pulse timers exist only on rows with Pulse; 65000 is the top of the <0~65000mS> range the
  // Vald-3 caption gives.
  if (e.Row.Pulse) {
    e.LabeledEdit20.SetText("1500");
    e.LabeledEdit23.SetText("65000");
  }
  // Sequences are edited through the configurator only when both the row and the variant's layout
  // have them; the same flag guards the checks after the restart.
  const bool seq = e.Row.Sequences && e.Layout().sequence;
  if (seq) {
    // Channel 2 is picked, its isAlm and isRng colour lists changed and edRngTim set to 30, which
    // is checked after the read back as Eep.RngTim.
    isa.SelectChannels({2});
    isa.ListChange(isAlm, ipColor, 2);
    isa.ListChange(isRng, ipColor, 0);
    isa.EditChange(edRngTim, "30");
  }
  if (e.GridActive()) {
    // The tick is set before GridClick, as a click toggles its box before the handler runs;
    // GridClick counts from 1, so position 3 is Grid[2].
    e.Grid[2].B.State = cbChecked;
    e.GridClick(3, false);
    // Unticking H on Grid[0] and clicking position 1 checks that a cleared horn box also comes
    // back cleared.
    e.Grid[0].H.State = cbUnchecked;
    e.GridClick(1, true);
  }
  const fs::path before = rig.dir / "before.eep", after = rig.dir / "after.eep";
  // Saved before any write, so the file holds what the screen held; ChnLines is kept to compare
  // the map's channel list after the read back.
  e.SaveConfig2(before.string(), "");
  const std::vector<std::string> lines = isa.ChnLines;

  // The values are written, stored, then the device restarts, so the later read can only get them
  // from what survived the restart.
  ASSERT_TRUE(e.Button2Click());
  EXPECT_TRUE(Said(rig, "Write Config Complete"));
  ASSERT_TRUE(e.Button3Click());
  EXPECT_TRUE(Said(rig, "Write Eeprom Complete"));
  ASSERT_TRUE(e.Button4Click());
  EXPECT_TRUE(Said(rig, "Reset Complete"));
  // The read must wait for the device to leave its bootloader, or Button1Click would talk to a
  // device still starting.
  rig.WaitRunning();

  // a clean screen and map first, so that what comes back is the device's
  e.Cleanup();
  isa.Clear();
  ASSERT_TRUE(e.Button1Click());
  EXPECT_EQ(e.LabeledEdit10.Text(), "7");
  EXPECT_EQ(e.LabeledEdit11.Text(), "44");
  EXPECT_EQ(e.LabeledEdit12.Text(), "55");
  EXPECT_EQ(e.LabeledEdit3.Text(), "$01, Good");
  if (e.Row.Pulse) {
    EXPECT_EQ(e.LabeledEdit20.Text(), "1500");
    EXPECT_EQ(e.LabeledEdit23.Text(), "65000");
  }
  if (seq) {
    EXPECT_EQ(isa.ChnLines, lines);
    EXPECT_EQ(isa.Eep.RngTim, 30);
  }
  if (e.GridActive()) {
    EXPECT_FALSE(e.Grid[0].H.Checked());
    EXPECT_TRUE(e.Grid[2].B.Checked());
    // Only B ticked on Grid[2] gives the green shape, as HornBellPairStaysExclusive also shows.
    EXPECT_EQ(e.Grid[2].Shape, RGB(0, 0xFF, 0));
  }
  e.SaveConfig2(after.string(), "");
  // Equal apart from the save time: everything saved before the write must have come back from the
  // device.
  EXPECT_EQ(Comparable(after.string()), Comparable(before.string()));
  EXPECT_NE(ReadAll(after.string()).find("LabeledEdit11=44"), std::string::npos);
  // AlmRed is saved only by rows with Sequences and the pulse timer keys only by rows with Pulse,
  // whatever the variant's layout.
  EXPECT_EQ(ReadAll(after.string()).find("AlmRed=") != std::string::npos, e.Row.Sequences);
  EXPECT_EQ(ReadAll(after.string()).find("LabeledEdit20=") != std::string::npos, e.Row.Pulse);
}

// Every member once, plus the legacy Vex216 and the Vex324 edition 4; the Vald3 and Tord48 keys
// use the Vex733 and Vex748 editors.
INSTANTIATE_TEST_SUITE_P(Members, RoundTrip,
                         ::testing::Values(TripCase{"Vex215", "vex215", -1, TVexModel::Vex215},
                                           TripCase{"Vex216", "vex216", -1, TVexModel::Vex216},
                                           TripCase{"Vex216Legacy", "vex216", 11, TVexModel::Vex216},
                                           TripCase{"Vex308", "vex308", -1, TVexModel::Vex308},
                                           TripCase{"Vex316", "vex316", -1, TVexModel::Vex316},
                                           TripCase{"Vex324", "vex324", -1, TVexModel::Vex324},
                                           TripCase{"Vex324App4", "vex324", 4, TVexModel::Vex324},
                                           TripCase{"Vex924", "vex924", -1, TVexModel::Vex924},
                                           TripCase{"Vex932", "vex932", -1, TVexModel::Vex932},
                                           TripCase{"Vex936", "vex936", -1, TVexModel::Vex936},
                                           TripCase{"Vald3", "vald3", -1, TVexModel::Vex733},
                                           TripCase{"Tord48", "tord48", -1, TVexModel::Vex748}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- blank boards: an erased or never written configuration is read, then replaced ----

struct BlankCase {
  const char* name;
  const char* key;
  TVexModel model;
  uint16_t fill;
};

void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class BlankBoard : public ::testing::TestWithParam<BlankCase> {};

// Read Config shows what the board holds and reports what is out of range without failing;
// loading a model file and writing it then replaces the record, as "config write" and the
// production run do.
TEST_P(BlankBoard, ReadWithAWarningThenWrittenFromAModelFile) {
  const BlankCase& c = GetParam();
  // uniqueId 1 and the fill as blank, so every stored configuration word reads 0 or 0xFFFF.
  CfgRig rig(c.key, -1, 1, c.fill);
  TVexCfg1& e = rig.Editor(c.model);
  TIsaMaps1& isa = rig.in->IsaMaps1;
  // The read must neither throw nor return false on out-of-range values.
  ASSERT_NO_THROW(ASSERT_TRUE(e.Button1Click()));
  EXPECT_EQ(e.LabeledEdit3.Text(), "$01, Good");  // shown as read
  const bool seq = e.Row.Sequences && e.Layout().sequence;
  // Only rows with ScratchReadIsa and sequences must report a warning; the same text must also
  // appear in the hub's last error.
  if (e.Row.ScratchReadIsa && seq) {
    EXPECT_NE(e.ReadWarning, "");
    EXPECT_NE(rig.in->Ports1.Text(TConsoleText::LastError).find(e.ReadWarning), std::string::npos);
    // the refused value's field is marked as the configurator marks it
    EXPECT_TRUE(std::any_of(isa.Edits.begin(), isa.Edits.end(),
                            [](const TEdit& f) { return f.Color == RGB(255, 160, 160); }));
  }

  // the model file
  const std::string model = (rig.dir / "model.eem").string();
  // With sequences the map's defaults go in first, so the model carries a channel list of its own
  // instead of the blank board's values.
  if (seq) isa.DefaultA();
  e.LabeledEdit10.SetText("9");
  e.LabeledEdit11.SetText("12");
  e.LabeledEdit12.SetText("34");
  // All four pulse edits get 250 on every row; only rows with Pulse check it after the read.
  for (TCfgEdit* p : {&e.LabeledEdit20, &e.LabeledEdit21, &e.LabeledEdit22, &e.LabeledEdit23})
    p->SetText("250");
  // SaveConfig writes the model file directly, with no dialog.
  e.SaveConfig(model);
  const std::vector<std::string> lines = isa.ChnLines;
  e.Cleanup();
  isa.Clear();

  ASSERT_TRUE(e.Button1Click());  // the blank record again, then the file over it
  e.LoadConfig(model);
  // Write Config then Write Eeprom, with no restart, so the read below gets the record the write
  // left in the device.
  ASSERT_TRUE(e.Button2Click());
  ASSERT_TRUE(e.Button3Click());
  e.Cleanup();
  isa.Clear();
  ASSERT_TRUE(e.Button1Click());
  // A record written from the model reads without a warning and leaves no error on the hub.
  EXPECT_EQ(e.ReadWarning, "");
  EXPECT_EQ(e.LabeledEdit10.Text(), "9");
  EXPECT_EQ(e.LabeledEdit11.Text(), "12");
  EXPECT_EQ(e.LabeledEdit12.Text(), "34");
  if (e.Row.Pulse) {
    EXPECT_EQ(e.LabeledEdit23.Text(), "250");
  }
  if (seq) {
    EXPECT_EQ(isa.ChnLines, lines);
  }
  EXPECT_EQ(rig.in->Ports1.Text(TConsoleText::LastError), "");
}

std::vector<BlankCase> BlankCases() {
  const std::pair<const char*, TVexModel> members[] = {
      {"vex215", TVexModel::Vex215}, {"vex216", TVexModel::Vex216}, {"vex308", TVexModel::Vex308},
      {"vex316", TVexModel::Vex316}, {"vex324", TVexModel::Vex324}, {"vex924", TVexModel::Vex924},
      {"vex932", TVexModel::Vex932}, {"vex936", TVexModel::Vex936}, {"vald3", TVexModel::Vex733},
      {"tord48", TVexModel::Vex748}};
  // gtest keeps the const char* names after this function returns, so the strings live in a static
  // vector.
  static std::vector<std::string> names;
  std::vector<BlankCase> r;
  for (const auto& [key, model] : members)
    for (const uint16_t fill : {uint16_t{0}, uint16_t{0xFFFF}}) {
      // 10 members times 2 fills give 20 cases, e.g. "vex215Zeros" and "vex215Ones".
      names.push_back(std::string(key) + (fill ? "Ones" : "Zeros"));
      r.push_back({nullptr, key, model, fill});
    }
  // Pointers are taken only after every push_back, since a growing vector may move its strings and
  // the characters of short ones with them.
  for (size_t i = 0; i < r.size(); ++i) r[i].name = names[i].c_str();
  return r;
}

INSTANTIATE_TEST_SUITE_P(Members, BlankBoard, ::testing::ValuesIn(BlankCases()),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- validation: nothing reaches the device ----

struct RefuseCase {
  const char* name;
  const char* field;  // "10", "11", "12", "20" or "isa"
  const char* text;
  const char* message;  // part of the error
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }

class WriteRefused : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(WriteRefused, NothingIsSent) {
  const RefuseCase& c = GetParam();
  // The pulse timer is on the Vald-3 editor, so case "20" uses a vald3 board; every other case
  // uses a Vex324.
  CfgRig rig(std::string(c.field) == "20" ? "vald3" : "vex324");
  TVexCfg1& e = rig.Editor(std::string(c.field) == "20" ? TVexModel::Vex733 : TVexModel::Vex324);
  ASSERT_TRUE(e.Button1Click());
  // The detection register as the device holds it after the read; it must hold the same after the
  // refused write.
  const uint16_t detection = rig.Reg(e.Layout().tmoReg);
  const std::string f = c.field;
  if (f == "10") e.LabeledEdit10.SetText(c.text);
  if (f == "11") e.LabeledEdit11.SetText(c.text);
  if (f == "12") e.LabeledEdit12.SetText(c.text);
  if (f == "20") e.LabeledEdit20.SetText(c.text);
  if (f == "isa") rig.in->IsaMaps1.EditChange(edAlmTim, c.text);
  // Cleared after the read so the check below sees only what the refused Write Config sent.
  rig.in->Ports1.ClearLog();
  try {
    e.Button2Click();
    ADD_FAILURE() << "Write Config took " << c.text;
  } catch (const Exception& x) {
    // Only the case's part of the message is required, so the wording around it may differ.
    EXPECT_NE(std::string(x.what()).find(c.message), std::string::npos) << x.what();
  }
  // No function 0x10 request at all, and the register keeps the value read earlier.
  EXPECT_TRUE(rig.Requests(0x10).empty());
  EXPECT_EQ(rig.Reg(e.Layout().tmoReg), detection);
}

// Both sides of each range: Modbus ID 0, 32 and empty, detection 2 and 251 against <3~250mS>,
// clearance 251, pulse timer 65001 against <0~65000mS> and the configurator's auto alarm silence
// 251 against [0~250].
INSTANTIATE_TEST_SUITE_P(Fields, WriteRefused,
                         ::testing::Values(RefuseCase{"ModbusId0", "10", "0", "Modbus ID"},
                                           RefuseCase{"ModbusId32", "10", "32", "Modbus ID"},
                                           RefuseCase{"ModbusIdEmpty", "10", "", "Modbus ID"},
                                           RefuseCase{"Detection2", "11", "2", "Detection"},
                                           RefuseCase{"Detection251", "11", "251", "Detection"},
                                           RefuseCase{"Clearance251", "12", "251", "Clearance"},
                                           RefuseCase{"PulseTimer65001", "20", "65001", "Pulse Timer"},
                                           RefuseCase{"AutoAlarmSilence251", "isa", "251",
                                                      "Auto Alarm Silence Range Exceed [0~250]"}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- "Eprom State" ----

TEST(EpromState, TextAndColourOfEveryState) {
  // ShowState needs no device, so bare instances are enough. States 0, 3 and 7 show as Undefined
  // in salmon, 1 and 2 in the window colour, 4 as Edited in lime; the text is "$", two hex digits
  // and the name.
  const struct {
    int state;
    const char* text;
    TColor color;
  } cases[] = {{0, "$00, Undefined", RGB(0xFF, 0x80, 0x80)},
               {1, "$01, Good", clWindow},
               {2, "$02, Saved", clWindow},
               {3, "$03, Undefined", RGB(0xFF, 0x80, 0x80)},
               {4, "$04, Edited", RGB(0, 0xFF, 0)},
               {7, "$07, Undefined", RGB(0xFF, 0x80, 0x80)}};
  MapSettingsStore store;
  NoDesktop desktop;
  const fs::path dir = fs::temp_directory_path() / ("vexcfg-state-" + std::to_string(::getpid()));
  TInstances in(TStartInfo{(dir / "vexsim").string(), false}, store, desktop, (dir / "vexsim.ini").string());
  for (const auto& c : cases) {
    in.Vex324cfg1.ShowState(c.state);
    EXPECT_EQ(in.Vex324cfg1.LabeledEdit3.Text(), c.text);
    EXPECT_EQ(in.Vex324cfg1.LabeledEdit3.Color, c.color) << c.text;
  }
}

// A write leaves the device "Edited", which Read Config shows in lime.
TEST(EpromState, EditedAfterWrite) {
  CfgRig rig("vex936");
  TVexCfg1& e = rig.in->Vex936cfg1;
  ASSERT_TRUE(e.Button1Click());
  // Only Write Config runs between the two reads, with no Write Eeprom.
  ASSERT_TRUE(e.Button2Click());
  ASSERT_TRUE(e.Button1Click());
  EXPECT_EQ(e.LabeledEdit3.Text(), "$04, Edited");
  EXPECT_EQ(e.LabeledEdit3.Color, RGB(0, 0xFF, 0));
}

// ---- image files ----

TEST(CfgFiles, AnotherModelsFileFillsNothing) {
  CfgRig rig("vex324");
  ASSERT_TRUE(rig.in->Vex324cfg1.Button1Click());
  const std::string file = (rig.dir / "m.eem").string();
  rig.in->Vex324cfg1.SaveConfig(file);
  TVexCfg1& other = rig.in->Vex936cfg1;
  other.LabeledEdit10.SetText("9");
  // The Vex936 editor takes nothing from a Vex324 file: every field, the "9" typed before
  // included, ends empty and the map's AlmRed is 0.
  other.LoadConfig(file);
  for (TCfgEdit* f : other.Fields()) EXPECT_EQ(f->Text(), "") << f->Key;
  EXPECT_EQ(rig.in->IsaMaps1.Eep.AlmRed, 0u);
}

TEST(CfgFiles, SavingTwiceKeepsTwoHistorySectionsAndLoadsTheCurrent) {
  CfgRig rig("vex324");
  TVexCfg1& e = rig.in->Vex324cfg1;
  ASSERT_TRUE(e.Button1Click());
  const std::string file = (rig.dir / "twice.eep").string();
  e.SaveConfig(file);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the history name has whole seconds
  e.LabeledEdit11.SetText("99");
  e.SaveConfig(file);
  const std::vector<std::string> s = TEepFile::Sections(file);
  // Two saves give two history sections and one current "Vex324cfg1", which must appear once;
  // loading takes the current section's 99.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(std::count(s.begin(), s.end(), "Vex324cfg1"), 1);
  e.LabeledEdit11.SetText("");
  e.LoadConfig(file);
  EXPECT_EQ(e.LabeledEdit11.Text(), "99");
  EXPECT_NE(ReadAll(file).find("Program=Announciator System Configuration Utility, Rev "), std::string::npos);
}

// The editor's save replaces the file once with both sections: a save killed at any moment leaves
// the old file or the new one, never a history section without its current section.
TEST(CfgFiles, KilledEditorSaveLeavesTheOldFileOrTheNewOne) {
  CfgRig rig("vex324");
  TVexCfg1& e = rig.in->Vex324cfg1;
  ASSERT_TRUE(e.Button1Click());
  const std::string file = (rig.dir / "SN00001.eep").string();
  // Thirty rounds, each starting from one fresh save.
  for (int round = 0; round < 30; ++round) {
    fs::remove(file);
    e.LabeledEdit10.SetText("1");
    e.SaveConfig(file);
    // The child saves in an endless loop, cycling LabeledEdit10 through 1 to 31 (k % 31 + 1); it
    // never returns to the test and ends only by SIGKILL.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int k = 2;; ++k) {
        e.LabeledEdit10.SetText(std::to_string(k % 31 + 1));
        e.SaveConfig(file);
      }
    }
    ::usleep(static_cast<useconds_t>(300 + round * 211 % 4000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    CSimpleIniA doc;
    std::string text;
    // The file must still read and parse, hold at least a history and a current section with the
    // current one last, and both must carry the same LabeledEdit10.
    ASSERT_NO_THROW(TEepFile::ReadText(file, text)) << "round " << round;
    ASSERT_GE(doc.LoadData(text), 0);
    const std::vector<std::string> s = TEepFile::Sections(file);
    ASSERT_GE(s.size(), 2u) << text;
    EXPECT_EQ(s.back(), "Vex324cfg1") << "round " << round;
    // The defaults "?" and "!" differ, so a key missing from either section fails the comparison.
    EXPECT_STREQ(doc.GetValue(s[s.size() - 2].c_str(), "LabeledEdit10", "?"),
                 doc.GetValue("Vex324cfg1", "LabeledEdit10", "!"))
        << "round " << round;
  }
}

TEST(CfgFiles, MissingFileIsNamed) {
  CfgRig rig("vex324");
  TVexCfg1& e = rig.in->Vex324cfg1;
  e.LabeledEdit10.SetText("5");
  const std::string file = (rig.dir / "nothing.eem").string();
  // The message must name the path given, and the "5" typed before must survive the failed load.
  try {
    e.LoadConfig(file);
    ADD_FAILURE();
  } catch (const Exception& x) {
    EXPECT_EQ(std::string(x.what()), "Model File not Found, " + file);
  }
  EXPECT_EQ(e.LabeledEdit10.Text(), "5");  // a failing load changes nothing
}

// A file that fails half-way changes neither the fields nor the map nor the channel list, so the
// next Write Config cannot send a mix; a section cut short loads with defaults and says so.
TEST(CfgFiles, FailingLoadChangesNothingAndMissingKeysAreNamed) {
  CfgRig rig("vex324");
  TVexCfg1& e = rig.in->Vex324cfg1;
  TIsaMaps1& isa = rig.in->IsaMaps1;
  ASSERT_TRUE(e.Button1Click());
  const std::string good = (rig.dir / "good.eem").string();
  isa.DefaultA();
  e.SaveConfig(good);
  const std::string text = ReadAll(good);
  // head is everything before the current section and section the rest; each case edits only
  // section and writes head back unchanged.
  const size_t current = text.find("[Vex324cfg1]\n");
  ASSERT_NE(current, std::string::npos);
  const std::string head = text.substr(0, current);
  const std::string section = text.substr(current);

  // Each case swaps one value of the current section for a bad one. The wide values would pass if
  // cut short: $100FA cut to 16 bits is $00FA = 250, inside [0~250]; $10003 gives 3, $10004 gives
  // 4, and $100000005 cut to 32 bits is 5, the value it replaced.
  struct Case {
    const char* name;
    std::string from, to;  // replaced in the current section
    const char* message;   // part of the error
  } cases[] = {
      {"NotANumber", "AlmTim=$0000", "AlmTim=abc", "AlmTim: 'abc' is not a valid integer value"},
      {"CutToWidth", "AlmTim=$0000", "AlmTim=$100FA", "Auto Alarm Silence Range Exceed [0~250]"},
      {"Brightness", "DimBrg=$0001", "DimBrg=$10003", "Brightness Range Exceed [1~7]"},
      {"GroupA", "GraChn=$0000", "GraChn=$10004", "GraChn Range Check"},
      {"Delay", "GraDet=$00000005", "GraDet=$100000005", "GraDet Range Check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = section;
    const size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos) << section;
    bad.replace(at, c.from.size(), c.to);
    // "AlmRed=" becomes "AlmRed=$5\nX=", so AlmRed reads 5 and the old value moves to a key X; a
    // load that kept values parsed before the failure would show AlmRed changed.
    bad.replace(bad.find("AlmRed="), 7, "AlmRed=$5\nX=");  // a changed key read before the bad one
    const std::string file = (rig.dir / (std::string(c.name) + ".eem")).string();
    std::ofstream(file, std::ios::binary) << head << bad;
    // Field and map are changed before each load, so the checks after it see these values and not
    // the file's.
    e.LabeledEdit10.SetText("17");
    isa.SelectChannels({1});
    isa.ListChange(isAlm, ipColor, 2);
    const tIsa18 before = isa.Eep;
    const std::vector<std::string> lines = isa.ChnLines;
    try {
      e.LoadConfig(file);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& x) {
      EXPECT_NE(std::string(x.what()).find(c.message), std::string::npos) << x.what();
    }
    EXPECT_EQ(e.LabeledEdit10.Text(), "17");
    EXPECT_EQ(isa.Eep.AlmRed, before.AlmRed);
    EXPECT_EQ(isa.Eep.AlmTim, before.AlmTim);
    EXPECT_EQ(isa.ChnLines, lines);
  }

  // a section cut after AlmTim: loads with the defaults, the status line names what was missing
  const std::string cut = section.substr(0, section.find("RngTim="));
  const std::string file = (rig.dir / "cut.eem").string();
  std::ofstream(file, std::ios::binary) << head << cut;
  e.LoadConfig(file);
  EXPECT_EQ(isa.Eep.TstBtn, 7);
  const std::string status = rig.in->Ports1.Text(TConsoleText::Status);
  EXPECT_NE(status.find("missing keys: RngTim, TstBtn, HrnBtn, InpInv, DimBrg"), std::string::npos) << status;
}

TEST(CfgFiles, BackupThenRestoreOnTheSameDevice) {
  // uniqueId 4711 names the backup SN04711.eep, five digits with a leading zero, under
  // DataDir/Vex324/Config.
  CfgRig rig("vex324", -1, 4711);
  TVexCfg1& e = rig.in->Vex324cfg1;
  ASSERT_TRUE(e.Button1Click());
  e.LabeledEdit11.SetText("33");
  // Button6 backs up the screen, with the 33 typed after the read.
  ASSERT_TRUE(e.Button6Click());
  const fs::path file = rig.dir / "Vex324" / "Config" / "SN04711.eep";
  EXPECT_TRUE(fs::exists(file));
  ASSERT_FALSE(rig.in->Ports1.LogLines.empty());
  EXPECT_EQ(rig.in->Ports1.LogLines.back(), "Saved " + file.string()) << "says where it went";
  EXPECT_TRUE(rig.in->Ports1.StatBar().Text.ends_with(", Saved " + file.string()));
  // The screen is cleared, then Button7 restores from that file: the 33 and the device's "1" come
  // back.
  e.Cleanup();
  ASSERT_TRUE(e.Button7Click());
  EXPECT_EQ(e.LabeledEdit11.Text(), "33");
  EXPECT_EQ(e.LabeledEdit10.Text(), "1");
  // The log is never cleared in this test, so no write request was sent from start to end.
  EXPECT_TRUE(rig.Requests(0x10).empty()) << "restore only loads the screen";
}

// Identification passes over a unique ID or manufacturing date it could not read (they are
// optional there). Read Config and Restore must not take the gap for the unit's values: a
// backup, a saved image or a production record would carry an empty ID or date as if read.
TEST(CfgFiles, UnreadIdentityStopsReadAndRestore) {
  const struct {
    const char* fault;
    bool restore;                                       // Restore, which needs the unique ID only, stops too
  } cases[] = {{"exception code=2 fn=3 reg=13", true},  // the unique ID
               {"noreply fn=3 reg=13", true},
               {"exception code=4 fn=3 reg=11", false},  // the manufacturing date
               {"noreply fn=3 reg=11", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    CfgRig rig("vex324", -1, 4711);
    TVexCfg1& e = rig.in->Vex324cfg1;
    ASSERT_TRUE(e.Button1Click());
    e.LabeledEdit11.SetText("33");
    ASSERT_TRUE(e.Button6Click());  // the unit's backup, from a good read
    const fs::path file = rig.dir / "Vex324" / "Config" / "SN04711.eep";
    const std::string saved = ReadAll(file.string());

    // The fault is set through the server's control command only after the good backup, so that
    // backup comes from a full read.
    rig.emu->Control(std::string("fault ") + c.fault);
    rig.in->Ports1.LogLines.clear();
    e.Cleanup();
    // Read Config always stops; Restore stops only when the unique ID could not be read.
    for (auto op : {&TVexCfg1::Button1Click, &TVexCfg1::Button7Click}) {
      const bool stops = op == &TVexCfg1::Button1Click || c.restore;
      try {
        (e.*op)();
        EXPECT_FALSE(stops) << "completed without the unit's identity";
      } catch (const Exception& x) {
        EXPECT_TRUE(stops) << x.what();
        EXPECT_NE(std::string(x.what()).find("could not be read"), std::string::npos) << x.what();
      }
    }
    // When only the date failed, Restore ran and loaded the backup's 33.
    if (!c.restore) {
      EXPECT_EQ(e.LabeledEdit11.Text(), "33") << "the backup of the unit whose ID was read";
    }
    // No read may report completion, and the backup file keeps its bytes.
    for (const std::string& line : rig.in->Ports1.LogLines) EXPECT_NE(line, "Read Config Complete");
    EXPECT_EQ(ReadAll(file.string()), saved) << "the backup stays as it was";
  }
}

// The application identifier chooses the registers and the record size of the variant. A reply
// to it lost in the identification leaves it 0: reading or writing with that layout would show
// the wrong configuration as good, or write the model file in the wrong shape and store it.
TEST(CfgFiles, UnreadApplicationIdStopsReadAndWrite) {
  for (const char* fault : {"exception code=4 fn=3 reg=1", "noreply fn=3 reg=1"}) {
    SCOPED_TRACE(fault);
    CfgRig rig("vex324", -1, 4711);
    TVexCfg1& e = rig.in->Vex324cfg1;
    ASSERT_TRUE(e.Button1Click());
    const std::string model = (rig.dir / "model.eem").string();
    // A model saved before the fault; LoadConfig still succeeds under it and gives Write Config a
    // full screen, which must still stop on the unread register 1.
    e.SaveConfig(model);
    rig.emu->Control(std::string("fault ") + fault);
    rig.in->Ports1.LogLines.clear();
    EXPECT_NE(MessageOf([&] { e.Button1Click(); }).find("register 1"), std::string::npos);
    e.LoadConfig(model);
    EXPECT_NE(MessageOf([&] { e.Button2Click(); }).find("register 1"), std::string::npos);
    EXPECT_TRUE(rig.Requests(0x10).empty()) << "nothing written";
  }
}

// A Read Config cut short by the link leaves no half-read screen behind that Backup or Write
// Config could take for the unit's configuration (the rack module has no configurator whose
// cleared map would be refused).
TEST(CfgFiles, ReadCutShortLeavesNothingToBackUpOrWrite) {
  // Cases cut Read Config at registers 51, 16 and 154 on the Vex324 and at 18 on the Vald-3 and
  // Tord48.
  const struct {
    const char* key;
    TVexModel model;
    const char* fault;
  } cases[] = {
      {"vex324", TVexModel::Vex324, "exception code=4 fn=3 reg=51"},
      {"vex324", TVexModel::Vex324, "noreply fn=3 reg=16"},
      {"vex324", TVexModel::Vex324, "exception code=4 fn=3 reg=154"},
      {"vald3", TVexModel::Vex733, "exception code=4 fn=3 reg=18"},
      {"tord48", TVexModel::Vex748, "noreply fn=3 reg=18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.fault);
    CfgRig rig(c.key, -1, 4711);
    TVexCfg1& e = rig.Editor(c.model);
    rig.emu->Control(std::string("fault ") + c.fault);
    EXPECT_THROW(e.Button1Click(), Exception);
    // After the failed read every field is empty, and Backup refuses with a message naming Read
    // Config and makes no file.
    for (TCfgEdit* f : e.Fields()) EXPECT_EQ(f->Text(), "") << f->Key;
    EXPECT_NE(MessageOf([&] { e.Button6Click(); }).find("Read Config"), std::string::npos);
    EXPECT_FALSE(fs::exists(rig.dir / e.Info.name / "Config" / "SN04711.eep"));
    // Cleared before the write so Requests sees only what Write Config sent.
    rig.in->Ports1.LogLines.clear();
    EXPECT_THROW(e.Button2Click(), Exception);
    EXPECT_TRUE(rig.Requests(0x10).empty()) << "nothing written";
  }
}

TEST(CfgFiles, UnitWithoutUniqueIdHasNoBackup) {
  // uniqueId 0 gives "n/a" as the unique ID shown.
  CfgRig rig("vex215", -1, 0);
  TVexCfg1& e = rig.in->Vex215cfg1;
  ASSERT_TRUE(e.Button1Click());
  EXPECT_EQ(e.LabeledEdit1.Text(), "n/a");
  // Backup and Restore both refuse before a file name is made, so the Config folder is absent or
  // empty.
  for (auto op : {&TVexCfg1::Button6Click, &TVexCfg1::Button7Click}) {
    try {
      (e.*op)();
      ADD_FAILURE() << "a file name was made without a unique ID";
    } catch (const Exception& x) {
      EXPECT_NE(std::string(x.what()).find("no unique ID"), std::string::npos) << x.what();
    }
  }
  const fs::path folder = rig.dir / "Vex215" / "Config";
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

struct ModelIdCase {
  TVexModel model;
  const char* key;
  const char* zero;
};

TEST(CfgFiles, LoadModelZeroesTheUniqueIdEvenWhenCancelled) {
  // The zeroed ID keeps the model's width: five digits for the Vex324 and Vald-3, six for the
  // Vex216.
  const ModelIdCase cases[] = {{TVexModel::Vex324, "vex324", "00000"},
                               {TVexModel::Vex216, "vex216", "000000"},
                               {TVexModel::Vex733, "vald3", "00000"}};
  for (const ModelIdCase& c : cases) {
    CfgRig rig(c.key);
    TVexCfg1& e = rig.Editor(c.model);
    ASSERT_TRUE(e.Button1Click());
    ASSERT_EQ(e.LabeledEdit1.Text(), "00001");
    // An empty pick cancels the open dialog; the ID is zeroed anyway and the "1" read from the
    // device stays.
    rig.dialogs.pick = "";
    ASSERT_TRUE(e.Button8Click());
    EXPECT_EQ(e.LabeledEdit1.Text(), c.zero) << c.key;
    EXPECT_EQ(e.LabeledEdit10.Text(), "1") << "a cancelled dialog loads nothing";
    ASSERT_EQ(rig.dialogs.seen.size(), 1u);
    // The dialog opens in DataDir/<Info.name> with "eem" as its extension.
    EXPECT_EQ(rig.dialogs.seen[0].InitialDir, (rig.dir / e.Info.name).string());
    EXPECT_EQ(rig.dialogs.seen[0].DefaultExt, "eem");
  }
}

TEST(CfgFiles, SaveModelNeedsANumericUniqueId) {
  CfgRig rig("vex324");
  TVexCfg1& e = rig.in->Vex324cfg1;
  ASSERT_TRUE(e.Button1Click());
  const std::string file = (rig.dir / "model.eem").string();
  rig.dialogs.pick = file;
  // An empty ID stops Save Model before any dialog opens, so there is neither a file nor a dialog
  // record.
  e.LabeledEdit1.SetText("");
  EXPECT_THROW(e.Button9Click(), Exception);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(rig.dialogs.seen.empty());
  // "42" is padded to five digits, both on the screen and in the file.
  e.LabeledEdit1.SetText("42");
  ASSERT_TRUE(e.Button9Click());
  EXPECT_EQ(e.LabeledEdit1.Text(), "00042");
  EXPECT_NE(ReadAll(file).find("LabeledEdit1=00042"), std::string::npos);
  ASSERT_FALSE(rig.in->Ports1.LogLines.empty());
  EXPECT_EQ(rig.in->Ports1.LogLines.back(), "Saved " + file) << "says where it went";
  EXPECT_TRUE(rig.in->Ports1.StatBar().Text.ends_with(", Saved " + file));
  // loading it back as a model
  e.LabeledEdit11.SetText("");
  ASSERT_TRUE(e.Button8Click());
  EXPECT_EQ(e.LabeledEdit11.Text(), "20");
  EXPECT_EQ(e.LabeledEdit1.Text(), "00000");
}

// ---- the window's parts ----

TEST(CfgWindow, MembersCaptionsAndParts) {
  MapSettingsStore store;
  NoDesktop desktop;
  const fs::path dir = fs::temp_directory_path() / ("vexcfg-rows-" + std::to_string(::getpid()));
  TInstances in(TStartInfo{(dir / "vexsim").string(), false}, store, desktop, (dir / "vexsim.ini").string());
  const struct {
    TVexCfg1* e;
    const char* caption;
    const char* form;
    const char* eeprom;
    const char* stored;
    const char* saveModel;
    const char* detection;
    size_t grid;
  } rows[] = {
      {&in.Vex215cfg1, "Vex216 - Configuration", "Vex215cfg1", "Set Eeprom", "Load Stored", "Save Model",
       "Detection <3~250mS>:", 16},
      {&in.Vex216cfg1, "Vex216v2 - Configuration", "Vex216cfg1", "Set Eeprom", "Load File", "Save Model",
       "Detection <3~250mS>:", 16},
      {&in.Vex308cfg1, "Vex308 - Configuration", "Vex308cfg1", "Set Eeprom", "Load Stored", "Save Model",
       "Detection <3~250mS>:", 8},
      {&in.Vex324cfg1, "Vex324 - Configuration", "Vex324cfg1", "Set Eeprom", "Load Stored", "Save Model",
       "Detection <3~250mS>:", 0},
      {&in.Vex936cfg1, "Vex936 - Configuration", "Vex936cfg1", "Write Eeprom", "Load Stored", "Save as Model",
       "Detection Time <3~250mS>:", 0},
      {&in.Vex733cfg1, "Vald-3 - Configuration", "Vex733cfg1", "Write Eeprom", "Load Stored", "Save as Model",
       "Detection Time <3~250mS>:", 0},
      {&in.Vex748cfg1, "Tord48 - Configuration", "Vex748cfg1", "Write Eeprom", "Load Stored", "Save as Model",
       "Detection Time <3~250mS>:", 0},
  };
  // Instances without a device are enough; the grid has 16 horn/bell pairs on the Vex215 and
  // Vex216, 8 on the Vex308 and none on the others checked.
  for (const auto& r : rows) {
    EXPECT_EQ(r.e->Caption, r.caption);
    EXPECT_EQ(r.e->FormName(), r.form);
    EXPECT_EQ(r.e->EepromButton.Caption, r.eeprom);
    EXPECT_EQ(r.e->StoredButton.Caption, r.stored);
    EXPECT_EQ(r.e->SaveModelButton.Caption, r.saveModel);
    EXPECT_EQ(r.e->LabeledEdit11.Caption(), r.detection);
    EXPECT_EQ(r.e->Grid.size(), r.grid);
  }
  EXPECT_FALSE(in.Vex215cfg1.IsaButton.Visible);
  EXPECT_TRUE(in.Vex733cfg1.PulseGroup.Visible);
  EXPECT_EQ(in.Vex733cfg1.LabeledEdit21.Caption(), "Block-1 Timer <0~65000mS>:");
  EXPECT_TRUE(in.Vex932cfg1.OptionsGroup.Visible);
  EXPECT_FALSE(in.Vex324cfg1.OptionsGroup.Visible);
}

TEST(CfgWindow, HornBellPairStaysExclusive) {
  MapSettingsStore store;
  NoDesktop desktop;
  const fs::path dir = fs::temp_directory_path() / ("vexcfg-grid-" + std::to_string(::getpid()));
  TInstances in(TStartInfo{(dir / "vexsim").string(), false}, store, desktop, (dir / "vexsim.ini").string());
  TVexCfg1& e = in.Vex215cfg1;
  // Grid[4] is clicked as position 5, since GridClick counts from 1.
  THornBell& g = e.Grid[4];
  const struct {
    bool horn;  // the box clicked (its tick toggles first)
    bool h, b;  // afterwards
    TColor shape;
  } clicks[] = {{true, true, false, RGB(0xFF, 0, 0)},
                {false, false, true, RGB(0, 0xFF, 0)},
                {true, true, false, RGB(0xFF, 0, 0)},
                {true, false, false, clBtnFace}};
  // Each row flips the clicked box as a user click would, then runs GridClick; the pair never ends
  // with both ticked: horn alone red, bell alone green, neither clBtnFace.
  for (const auto& c : clicks) {
    TCheckBox& box = c.horn ? g.H : g.B;
    box.State = box.Checked() ? cbUnchecked : cbChecked;
    e.GridClick(5, c.horn);
    EXPECT_EQ(g.H.Checked(), c.h);
    EXPECT_EQ(g.B.Checked(), c.b);
    EXPECT_EQ(g.Shape, c.shape);
  }
}

TEST(CfgWindow, ConfiguratorBesideTheEditorOnceShown) {
  CfgRig rig("vex324");
  FakeWindow editor, isa;
  editor.bounds = {100, 50, 400, 300};
  // Registered under their form names, so Button10Click finds both windows through Main1.
  rig.in->Main1.SetTool("Vex324cfg1", &editor);
  rig.in->Main1.SetTool("IsaMaps1", &isa);
  ASSERT_TRUE(rig.in->Vex324cfg1.Button10Click());
  EXPECT_TRUE(isa.shown);
  EXPECT_EQ(isa.bounds.Left, 505);
  // The configurator takes the editor's top of 50 and moves once.
  EXPECT_EQ(isa.bounds.Top, 50);
  // Moving the editor and clicking again must not move a configurator that is already visible.
  editor.bounds.Left = 0;
  ASSERT_TRUE(rig.in->Vex324cfg1.Button10Click());
  EXPECT_EQ(isa.moves, 1) << "a visible configurator stays where it is";
  // the 9xx editors show it where it is
  FakeWindow isa2;
  // The configurator is hidden and a fresh window registered; the Vex924 editor shows it without
  // moving it.
  rig.in->IsaMaps1.Hide();
  rig.in->Main1.SetTool("IsaMaps1", &isa2);
  ASSERT_TRUE(rig.in->Vex924cfg1.Button10Click());
  EXPECT_TRUE(isa2.shown);
  EXPECT_EQ(isa2.moves, 0);
  // The fake windows are locals declared after rig, so they die before it; unregistering them
  // keeps the instances from holding pointers to them during teardown.
  rig.in->Main1.SetTool("Vex324cfg1", nullptr);
  rig.in->Main1.SetTool("IsaMaps1", nullptr);
}

TEST(CfgWindow, StoreAndRestartStopTheSimulatorsScan) {
  const struct {
    const char* key;
    TVexModel model;
    const char* sim;
    int stops;
  } cases[] = {{"vex216", TVexModel::Vex216, "Vex216sim1", 2},
               {"vex316", TVexModel::Vex316, "Vex316sim1", 2},
               {"vex324", TVexModel::Vex324, "Vex324sim1", 0}};
  // After Write Eeprom and the restart, the Vex216 and Vex316 simulator windows got two scan stops
  // in all, the Vex324's none.
  for (const auto& c : cases) {
    CfgRig rig(c.key);
    FakeWindow sim;
    rig.in->Main1.SetTool(c.sim, &sim);
    TVexCfg1& e = rig.Editor(c.model);
    ASSERT_TRUE(e.Button3Click());
    ASSERT_TRUE(e.Button4Click());
    EXPECT_EQ(sim.stops, c.stops) << c.key;
    // Unregistered before sim leaves scope at the end of each round, as in the placement test.
    rig.in->Main1.SetTool(c.sim, nullptr);
  }
}

TEST(CfgWindow, OptionsFollowTheConfigurator) {
  CfgRig rig("vex932");
  TVexCfg1& e = rig.in->Vex932cfg1;
  ASSERT_TRUE(e.Button1Click());
  // After a read the Vex932's option boxes are enabled; ticking them on the editor ticks obComDia
  // in the configurator.
  EXPECT_TRUE(e.CommDiag.Enabled);
  EXPECT_TRUE(e.DxLock.Enabled);
  e.OptionsClick(true, true);
  EXPECT_TRUE(rig.in->IsaMaps1.Boxes[obComDia].Checked());
  ASSERT_TRUE(e.Button2Click());
  // Unticked in the configurator after the write; FormActivate copies that to the editor, and a
  // fresh read shows the device still holding the option written.
  rig.in->IsaMaps1.OptionClick(obComDia, false);
  e.FormActivate();
  EXPECT_FALSE(e.CommDiag.Checked());
  ASSERT_TRUE(e.Button1Click());
  EXPECT_TRUE(e.CommDiag.Checked()) << "the device kept the option";
}

TEST(CfgWindow, IdleClosesTheEditorOfAnotherModel) {
  CfgRig rig("vex936");
  TVexCfg1& mine = rig.in->Vex936cfg1;
  TVexCfg1& other = rig.in->Vex324cfg1;
  TVexCfg1& first = rig.in->Vex215cfg1;
  // Before anything is identified, every editor stays shown on idle.
  for (TVexCfg1* e : {&mine, &other, &first}) {
    e->Show();
    e->DoIdle();
    EXPECT_TRUE(e->Visible) << "nothing identified yet";
  }
  // The hub's Button1Click identifies the Vex936; on the next idle only its editor stays shown,
  // and it gets a status text.
  rig.in->Ports1.Button1Click();
  for (TVexCfg1* e : {&mine, &other, &first}) e->DoIdle();
  EXPECT_TRUE(mine.Visible);
  EXPECT_FALSE(other.Visible);
  EXPECT_FALSE(first.Visible);
  EXPECT_FALSE(mine.StatusText.empty());
}

TEST(CfgWindow, BusyLinkDefersTheClick) {
  CfgRig rig("vex324");
  // With the port connected and the link busy, Write Config does nothing yet: Button2Click returns
  // false and Main1.ComNxt points at the write button for later.
  rig.in->Ports1.SetConnectPort(true);
  rig.in->Ports1.ComBsy = true;
  EXPECT_FALSE(rig.in->Vex324cfg1.Button2Click());
  EXPECT_EQ(rig.in->Main1.ComNxt, &rig.in->Vex324cfg1.WriteButton);
  // The busy flag is cleared again before the rig is torn down.
  rig.in->Ports1.ComBsy = false;
}

}  // namespace
}  // namespace vex
