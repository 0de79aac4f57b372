// The production run against simulated boards: a new board numbered and dated, a board
// produced again (Yes and Cancel), "User ID:", a board that keeps its firmware, the firmware
// compatibility rules of every member with their messages, the run's model and boot revision
// checks, the production log and "Next ID:" after runs that succeed and fail, and "Fw Upload".
#include <gtest/gtest.h>

#include "config/VexCfg.h"
#include "firmware/ProdEditor.h"
#include "tests/firmware/ProdRig.h"

namespace vex::test {
namespace {

std::string LogValue(const std::string& file, const char* section, const std::string& key) {
  CSimpleIniA doc;
  if (doc.LoadFile(file.c_str()) < 0) return "<no file>";
  return doc.GetValue(section, key.c_str(), "<none>");
}

BoardOptions NewBoard(BoardOptions b = {}) {
  b.bootWaitMs = 100;
  return b;
}

// A board without production number and date.
void Unnumbered(ProdRig& r) {
  std::lock_guard<std::mutex> lock(r.emu->Dev().Mutex());
  r.emu->Dev().SetIdentity(0, 0, 0);
}

// A new board, the model file, a firmware file of `ver` and "Next ID:".
void NewBoardPlan(ProdRig& r, uint16_t ver, const std::string& next) {
  Unnumbered(r);
  r.Prod.ModelFile.SetText(r.modelFile);
  r.Prod.FirmwareFile.SetText(r.Firmware(ver));
  r.Prod.NextId.SetText(next);
}

// A board produced before as number 12 at address 5, a firmware file of another edition (the
// board runs edition 8) and "Next ID:" 00013.
void ProducedBoardPlan(ProdRig& r) {
  {
    std::lock_guard<std::mutex> lock(r.emu->Dev().Mutex());
    r.emu->Dev().SetIdentity(12, 0x2E0A3C00, 5);
  }
  r.Prod.ModelFile.SetText(r.modelFile);
  r.Prod.FirmwareFile.SetText(r.Firmware(0x0754));
  r.Prod.NextId.SetText("00013");
}

TEST(Production, NewBoardTakesTheNextNumberAndIsLogged) {
  ProdRig r("Vex324", NewBoard());
  Unnumbered(r);
  r.Prod.FormShow();
  EXPECT_EQ(r.Prod.NextId.Text(), "65500") << "the Vex324's first number";
  r.Prod.NextId.SetText("00012");
  r.Prod.ModelFile.SetText(r.modelFile);
  r.Prod.FirmwareFile.SetText(r.Firmware(0x0754));
  r.Prod.Button1Click();
  EXPECT_FALSE(r.Ports1.ConnectPortChecked()) << "the run ends with the link closed";

  EXPECT_EQ(r.Reg(13), 12);
  EXPECT_EQ(r.Ports1.AppReg, 0x0754) << "flashed: the board ran edition 8";
  EXPECT_EQ(r.Prod.ProdId.Text(), "00012");
  EXPECT_EQ(r.Prod.ProdDate.Text(), InttoBase(DateTimetoBase(EncodeDateTime(2026, 3, 4, 5, 6, 7))));
  EXPECT_EQ(r.Prod.NextId.Text(), "00013");
  EXPECT_EQ(r.Prod.Status.Text(), "Production complete...");
  EXPECT_EQ(r.Prod.Status.Color, clProdDone);
  EXPECT_TRUE(r.Prod.ButtonEnabled);
  EXPECT_TRUE(r.Prod.PlanGroup.Enabled);
  EXPECT_EQ(r.Editor.calls, (std::vector<std::string>{"read", "setup", "load", "write", "eeprom", "restart",
                                                      "read", "backup"}));
  EXPECT_TRUE(std::filesystem::exists(r.dir / "Config" / "SN00012.eep"));
  const std::string log = (r.dir / "Vex324" / "Vex324prod.ini").string();
  EXPECT_EQ(LogValue(log, "Products", "5400012"),
            r.Prod.ProdDate.Text() + ";54.102,54.007," + r.Ports1.VexModel() + ",Model.eem,App0754.hex");
  EXPECT_EQ(LogValue(log, "Factory", "NextID"), "00013");
  EXPECT_EQ(LogValue(log, "Factory", "Modelfile"), r.modelFile);
  EXPECT_EQ(LogValue(log, "Factory", "Firmware"), r.Prod.FirmwareFile.Text());
  EXPECT_EQ(r.Logged("Production complete..."), 1);

  // a fresh window reads its plan back from the log
  TVexProd1 again(ProdMember("Vex324"), r.Ports1, r.Main1, r.Mixer1, r.Loader1);
  again.DataDir = r.Prod.DataDir;
  again.FormShow();
  EXPECT_EQ(again.NextId.Text(), "00013");
  EXPECT_EQ(again.ModelFile.Text(), r.modelFile);
}

// The Vex324's own configuration editor in place of the rig's, driven by the run.
struct RealEditor {
  explicit RealEditor(ProdRig& r) : editor(CfgMember(TVexModel::Vex324), r.Ports1, r.Main1, isa) {
    editor.DataDir = r.dir.string();
    r.Prod.Editor = &ed;
  }
  TIsaMaps1 isa;
  TVexCfg1 editor;
  TProdEditor ed{editor};
};

// The run with the model's own configuration editor and a model file that editor saved.
TEST(Production, RunsTheModelsOwnConfigurationEditor) {
  ProdRig r("Vex324", NewBoard());
  RealEditor real(r);
  TVexCfg1& editor = real.editor;
  ASSERT_TRUE(editor.Button1Click());
  editor.LabeledEdit11.SetText("33");  // detection time of the model
  editor.SaveConfig(r.modelFile);
  r.Ports1.SetConnectPort(false);
  NewBoardPlan(r, 0x0754, "00012");
  r.Prod.Button1Click();
  EXPECT_EQ(r.Reg(13), 12);
  EXPECT_EQ(r.Reg(16), 33) << "the model file's configuration, stored before the restart";
  EXPECT_EQ(r.Prod.ProdId.Text(), "00012");
  EXPECT_EQ(r.Prod.NextId.Text(), "00013");
  EXPECT_TRUE(std::filesystem::exists(r.dir / "Vex324" / "Config" / "SN00012.eep"));
  EXPECT_NE(LogValue((r.dir / "Vex324" / "Vex324prod.ini").string(), "Products", "5400012"), "<none>");
}

// A model file the editor cannot write is refused before the board is flashed or numbered.
TEST(Production, UnusableModelFileIsRefusedBeforeTheFirstWrite) {
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"another model's", "[Vex308cfg1]\nLabeledEdit10=1\nLabeledEdit11=20\nLabeledEdit12=20\n",
       "holds no Vex324cfg1 section"},
      {"detection out of range", "[Vex324cfg1]\nLabeledEdit10=1\nLabeledEdit11=251\nLabeledEdit12=20\n",
       "Detection"},
      {"clearance missing", "[Vex324cfg1]\nLabeledEdit10=1\nLabeledEdit11=20\n", "Clearance"},
      {"a sequence value", "[Vex324cfg1]\nLabeledEdit10=1\nLabeledEdit11=20\nLabeledEdit12=20\nAlmRed=zz\n",
       "AlmRed"},
      {"not text", std::string("[Vex324cfg1]\nLabeledEdit10=\xff\xfe\n", 30), "not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProdRig r("Vex324", NewBoard());
    RealEditor real(r);
    NewBoardPlan(r, 0x0754, "00012");  // the board runs edition 8: this one would be flashed
    std::ofstream(r.modelFile, std::ios::binary | std::ios::trunc) << c.text;
    try {
      r.Prod.Button1Click();
      ADD_FAILURE() << "produced from an unusable model file";
    } catch (const Exception& x) {
      EXPECT_NE(std::string(x.what()).find(c.says), std::string::npos) << x.what();
    }
    EXPECT_EQ(r.Prod.WrittenText(), "Nothing was written");
    EXPECT_EQ(r.Reg(1), 0x0854) << "the board keeps its firmware";
    EXPECT_EQ(r.Reg(13), 0) << "and has no number";
    EXPECT_EQ(r.Prod.NextId.Text(), "00012");
  }
}

// The read-back after the restart is what the log and the backup record. When identification
// passes over the board's number or date (a reply lost on the link), the run fails after its
// writes instead of logging an empty date or calling the board's number a mismatch.
TEST(Production, UnreadNumberOrDateInTheReadBackFailsTheRun) {
  for (const char* fault : {"exception code=4 fn=3 reg=11 nth=4", "exception code=4 fn=3 reg=13 nth=4"}) {
    SCOPED_TRACE(fault);
    ProdRig r("Vex324", NewBoard());
    RealEditor real(r);
    ASSERT_TRUE(real.editor.Button1Click());
    real.editor.SaveConfig(r.modelFile);
    r.Ports1.SetConnectPort(false);
    NewBoardPlan(r, 0x0854, "00012");  // the board's own firmware: nothing to flash
    // identification reads the date and number four times: when the busy check opens the link,
    // at the run's start, in the first and in the last Read Config
    r.emu->Control(std::string("fault ") + fault);
    try {
      r.Prod.Button1Click();
      ADD_FAILURE() << "produced without the board's number and date read back";
    } catch (const Exception& x) {
      EXPECT_NE(std::string(x.what()).find("could not be read"), std::string::npos) << x.what();
      EXPECT_EQ(r.Prod.WrittenText(), "Written: production number and date, configuration, EEPROM, restart")
          << x.what();
    }
    EXPECT_EQ(r.Reg(13), 12) << "the board took its number";
    EXPECT_EQ(r.Prod.NextId.Text(), "00012");
    EXPECT_FALSE(std::filesystem::exists(r.dir / "Vex324" / "Vex324prod.ini"));
    EXPECT_FALSE(std::filesystem::exists(r.dir / "Vex324" / "Config" / "SN00012.eep"));
    EXPECT_EQ(r.Prod.Status.Color, clProdError);
  }
}

// The rack modules leave out "Setup Cfg" and synchronise the module's clock before reading back.
TEST(Production, RackModuleRunSkipsSetupAndSynchronisesTheClock) {
  ProdRig r("Vex733", NewBoard({.model = "vald3"}));
  int synced = 0;
  r.Prod.SyncTime = [&] { ++synced; };
  NewBoardPlan(r, 0x0A63, "00001");
  r.Prod.Button1Click();
  EXPECT_EQ(synced, 1);
  EXPECT_EQ(r.Editor.calls,
            (std::vector<std::string>{"read", "load", "write", "eeprom", "restart", "read", "backup"}));
  EXPECT_EQ(r.Reg(13), 1);
  EXPECT_NE(LogValue((r.dir / "Vex733" / "Vex733prod.ini").string(), "Products", "6300001"), "<none>");
  EXPECT_EQ(r.Prod.NextId.Text(), "00002");
}

// Without the module screen (the command line) the run sets the module clock itself.
TEST(Production, RackModuleRunSetsTheClockWithoutTheScreen) {
  ProdRig r("Vex748", NewBoard({.model = "tord48"}));
  NewBoardPlan(r, 0x056E, "00001");
  r.Prod.Button1Click();
  uint16_t w[3] = {};
  r.Ports1.SetConnectPort(true);
  r.Ports1.ModReadMulti(48, 3, w, true);
  const TDateTime set = EncodeDateTime(2026, 3, 4, 5, 6, 7);
  EXPECT_EQ(w[2], static_cast<uint16_t>(set - cBase2000)) << "the day of the run's Now()";
  EXPECT_NE(std::find(r.Prod.Written.begin(), r.Prod.Written.end(), "module clock"), r.Prod.Written.end());
}

TEST(Production, ProducedBoardAsksAndKeepsItsAddressAndNumber) {
  ProdRig r("Vex324", NewBoard());
  {
    std::lock_guard<std::mutex> lock(r.emu->Dev().Mutex());
    r.emu->Dev().SetIdentity(12, 0x2E0A3C00, 5);
  }
  r.Prod.ModelFile.SetText(r.modelFile);
  r.Prod.FirmwareFile.SetText(r.Firmware(0x0854));
  r.Prod.NextId.SetText("00013");
  const std::string log = (r.dir / "Vex324" / "Vex324prod.ini").string();

  // Cancel: nothing changes
  r.Answers1.yes = false;
  EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }), "Target Already Produced");
  EXPECT_EQ(r.Answers1.asked, std::vector<std::string>{"Already Produced, Update Configuration?"});
  EXPECT_EQ(r.Prod.Status.Text(), "Error: Target Already Produced");
  EXPECT_EQ(r.Prod.Status.Color, clProdError);
  EXPECT_TRUE(r.Prod.ButtonEnabled);
  EXPECT_FALSE(std::filesystem::exists(log)) << "a failed run writes no log";
  EXPECT_EQ(r.Prod.NextId.Text(), "00013");

  // Yes: the configuration is written again, address and number kept, "Next ID:" stays
  r.Answers1.yes = true;
  r.Prod.Button1Click();
  EXPECT_EQ(r.Reg(13), 12);
  EXPECT_EQ(r.Reg(14), 5);
  EXPECT_EQ(r.Ports1.MfgDate, InttoBase(0x2E0A3C00)) << "the production date is kept";
  EXPECT_EQ(r.Prod.ProdId.Text(), "00012");
  EXPECT_EQ(r.Prod.NextId.Text(), "00013");
  EXPECT_EQ(LogValue(log, "Factory", "NextID"), "00013");
  EXPECT_NE(LogValue(log, "Products", "5400012"), "<none>");
  EXPECT_EQ(r.Logged("Target Resetting..."), 0) << "the board runs the file's Ver: not flashed";
}

TEST(Production, ProducedBoardWithTheNextNumberAdvancesItAndAnAddressOutOfRangeBecomesOne) {
  ProdRig r("Vex308", NewBoard({.model = "vex308"}));
  {
    std::lock_guard<std::mutex> lock(r.emu->Dev().Mutex());
    r.emu->Dev().SetIdentity(44, 0x2E0A3C00, 40);
  }
  r.Prod.ModelFile.SetText(r.modelFile);
  r.Prod.FirmwareFile.SetText(r.Firmware(0x0E58));
  r.Prod.NextId.SetText("00044");
  r.Answers1.yes = true;
  r.Prod.Button1Click();
  EXPECT_EQ(r.Reg(14), 1);
  EXPECT_EQ(r.Prod.NextId.Text(), "00045");
  EXPECT_NE(LogValue((r.dir / "Vex308" / "Vex308prod.ini").string(), "Products", "5800044"), "<none>");
}

// Runs that must stop before the board or the files are touched: the board keeps its
// firmware, number and date, no backup or log is written, "Next ID:" stays.
struct EarlyStop {
  const char* name;
  const char* unit;
  BoardOptions board;
  int number;  // the board's production number (0: a new board)
  uint16_t ver;
  const char* next;
  const char* userId;  // typed with the tick box set ("" not ticked)
  const char* message;
};
const EarlyStop kEarly[] = {
    {"next number cannot advance", "Vex324", NewBoard(), 0, 0x0754, "65530", "",
     "Next ID: Range Check, Valid Range:  [1 ~ 65529]."},
    {"next number past the register", "Vex308", NewBoard({.model = "vex308"}), 0, 0x0E58, "65000", "",
     "Next ID: Range Check, Valid Range:  [1 ~ 64999]."},
    {"next number not a number", "Vex324", NewBoard(), 0, 0x0754, "12a", "",
     "Next ID: '12a' is not a valid integer value, Valid Range:  [1 ~ 65530]."},
    {"user number past the register", "Vex308", NewBoard({.model = "vex308"}), 0, 0x0E58, "00001", "65000",
     "User ID: Range Check, Valid Range:  [1 ~ 64999]."},
    {"user number zero", "Vex324", NewBoard(), 0, 0x0754, "00012", "0",
     "User ID: Range Check, Valid Range:  [1 ~ 65530]."},
    {"produced board declined", "Vex324", NewBoard(), 12, 0x0754, "00013", "", "Target Already Produced"},
    {"produced board carrying the next number that cannot advance", "Vex324", NewBoard(), 65530, 0x0754,
     "65530", "", "Next ID: Range Check, Valid Range:  [1 ~ 65529]."},
};

TEST(Production, EveryCheckRunsBeforeTheFirstWrite) {
  for (const EarlyStop& c : kEarly) {
    SCOPED_TRACE(c.name);
    ProdRig r(c.unit, c.board);
    {
      std::lock_guard<std::mutex> lock(r.emu->Dev().Mutex());
      r.emu->Dev().SetIdentity(static_cast<uint16_t>(c.number), c.number ? 0x2E0A3C00 : 0, 5);
    }
    r.Prod.ModelFile.SetText(r.modelFile);
    r.Prod.FirmwareFile.SetText(r.Firmware(c.ver));
    r.Prod.NextId.SetText(c.next);
    if (*c.userId) {
      r.Prod.UserIdBox.State = cbChecked;
      r.Prod.UserId.SetText(c.userId);
    }
    r.Answers1.yes = c.number == 65530;
    const uint16_t app = [&] {
      r.Ports1.Button1Click();
      return r.Ports1.AppReg;
    }();
    EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }), c.message);
    EXPECT_TRUE(r.Prod.Written.empty()) << r.Prod.WrittenText();
    EXPECT_EQ(r.Prod.WrittenText(), "Nothing was written");
    EXPECT_EQ(r.Logged("Target Resetting..."), 0) << "the firmware was not touched";
    EXPECT_EQ(r.Ports1.AppReg, app);
    EXPECT_EQ(r.Reg(13), c.number);
    EXPECT_EQ(r.Reg(14), 5);
    EXPECT_TRUE(r.Editor.calls.empty() || r.Editor.calls == std::vector<std::string>{"read"})
        << testing::PrintToString(r.Editor.calls);
    EXPECT_FALSE(std::filesystem::exists(r.dir / "Config"));
    EXPECT_FALSE(
        std::filesystem::exists(r.dir / r.Prod.Row.Unit / (std::string(r.Prod.Row.Unit) + "prod.ini")));
    EXPECT_EQ(r.Prod.NextId.Text(), c.next);
  }
}

// A run that fails after writing says what it wrote, in order.
TEST(Production, FailureAfterAWriteListsWhatWasWritten) {
  const struct {
    const char* failAt;
    std::vector<std::string> written;
  } cases[] = {
      {"write", {"firmware", "production number and date", "configuration"}},
      {"restart", {"firmware", "production number and date", "configuration", "EEPROM", "restart"}},
      {"backup", {"firmware", "production number and date", "configuration", "EEPROM", "restart", "backup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    ProdRig r("Vex324", NewBoard());
    NewBoardPlan(r, 0x0754, "00012");
    r.Editor.failAt = c.failAt;
    EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }), "No Response");
    EXPECT_EQ(r.Prod.Written, c.written);
    EXPECT_EQ(r.Prod.Step, "Processing Configuration");
    EXPECT_EQ(r.Prod.NextId.Text(), "00012");
    EXPECT_FALSE(std::filesystem::exists(r.dir / "Vex324" / "Vex324prod.ini"));
  }
}

// A stop asked for between two steps ends the run there.
TEST(Production, BreakBetweenStepsStopsTheRun) {
  const struct {
    std::size_t afterCalls;  // editor operations done when the stop is asked for
    std::vector<std::string> written;
  } cases[] = {
      {0, {}},
      {1, {}},
      {4, {"production number and date", "configuration"}},
      {6, {"production number and date", "configuration", "EEPROM", "restart"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.afterCalls);
    ProdRig r("Vex324", NewBoard());
    NewBoardPlan(r, 0x0854, "00012");  // the board's own firmware: not flashed
    r.Prod.BreakRequested = [&] { return r.Editor.calls.size() >= c.afterCalls; };
    EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }), "User-Break...");
    EXPECT_EQ(r.Prod.Written, c.written);
    EXPECT_EQ(r.Reg(13), c.written.empty() ? 0 : 12);
  }
}

TEST(Production, AlreadyProducedIsAskedBeforeFlashingOverTheBoardsNumberAndDate) {
  ProdRig r("Vex324", NewBoard());
  ProducedBoardPlan(r);
  r.Prod.ProdId.SetText("00099");  // left from an earlier board
  r.Prod.ProdDate.SetText("stale");
  std::string shownId, shownDate;
  int paints = 0;
  r.Prod.Changed = [&] { ++paints; };
  r.Answers1.onAsk = [&] {
    shownId = r.Prod.ProdId.Text();
    shownDate = r.Prod.ProdDate.Text();
    EXPECT_GT(paints, 0);
  };
  EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }), "Target Already Produced");
  EXPECT_EQ(shownId, "00012");
  EXPECT_EQ(shownDate, InttoBase(0x2E0A3C00));
  EXPECT_EQ(r.Logged("Target Resetting..."), 0) << "the firmware was not touched";
  EXPECT_EQ(r.Ports1.AppReg, 0x0854);

  r.Answers1.yes = true;
  r.Prod.Button1Click();
  EXPECT_EQ(r.Answers1.asked.size(), 2u) << "asked once per run";
  EXPECT_EQ(r.Ports1.AppReg, 0x0754);
  EXPECT_EQ(r.Reg(13), 12);
  EXPECT_EQ(r.Reg(14), 5) << "the board keeps its address, not the model file's";
}

// A running application always answers its number: when the identification at the start could
// not read it (a reply lost), the board is not taken for a new one and flashed before the
// question; the run stops with nothing written.
TEST(Production, UnreadNumberAtTheStartStopsBeforeFlashing) {
  for (const char* fault : {"exception code=4 fn=3 reg=13 nth=2", "noreply fn=3 reg=13 nth=2"}) {
    SCOPED_TRACE(fault);
    ProdRig r("Vex324", NewBoard());
    ProducedBoardPlan(r);
    r.emu->Control(std::string("fault ") + fault);  // the 1st read is the busy check's, the 2nd the run's
    EXPECT_NE(MessageOf([&] { r.Prod.Button1Click(); }).find("could not be read"), std::string::npos);
    EXPECT_EQ(r.Prod.WrittenText(), "Nothing was written");
    EXPECT_EQ(r.Reg(1), 0x0854) << "the firmware was not touched";
    EXPECT_TRUE(r.Answers1.asked.empty());
  }
}

// A new first-generation board shows "n/a" as its number: it is produced as a new board.
TEST(Production, NewFirstGenerationBoardIsProduced) {
  ProdRig r("Vex215", NewBoard({.model = "vex215"}));
  NewBoardPlan(r, 0x4216, "00007");
  r.Ports1.Button1Click();
  ASSERT_EQ(r.Ports1.UniqeId, "n/a");
  r.Prod.Button1Click();
  EXPECT_TRUE(r.Answers1.asked.empty());
  EXPECT_EQ(r.Reg(13), 7);
  EXPECT_EQ(r.Reg(14), 1);
  EXPECT_EQ(r.Prod.ProdId.Text(), "00007");
  EXPECT_EQ(r.Prod.NextId.Text(), "00008");
  EXPECT_NE(LogValue((r.dir / "Vex215" / "Vex215prod.ini").string(), "Products", "431600007"), "<none>");
}

TEST(Production, UserIdIsWrittenAndNextIdStays) {
  ProdRig r("Vex324", NewBoard());
  NewBoardPlan(r, 0x0854, "00012");
  r.Prod.UserIdBox.State = cbChecked;
  r.Prod.UserId.SetText("77");
  r.Prod.Button1Click();
  EXPECT_EQ(r.Prod.UserId.Text(), "00077");
  EXPECT_EQ(r.Reg(13), 77);
  EXPECT_EQ(r.Prod.ProdId.Text(), "00077");
  EXPECT_EQ(r.Prod.NextId.Text(), "00012");
  EXPECT_FALSE(r.Prod.UserIdBox.Checked());
  EXPECT_NE(LogValue((r.dir / "Vex324" / "Vex324prod.ini").string(), "Products", "5400077"), "<none>");
}

// Every member against a board of its own and one of another model: the model check and the
// boot revision rule of the run come before the files are looked at.
struct ModelCase {
  const char* unit;
  BoardOptions board;
  const char* message;
};
const ModelCase kModels[] = {
    {"Vex308", {.model = "vex308"}, "Model file missing"},
    {"Vex308", {.model = "vex324"}, "Target model incompatible"},
    {"Vex215", {.model = "vex215"}, "Model file missing"},
    {"Vex215", {.model = "vex216"}, "Target model incompatible"},
    {"Vex216", {.model = "vex216"}, "Model file missing"},
    {"Vex216", {.model = "vex215"}, "Target model incompatible"},
    {"Vex316", {.model = "vex316"}, "Model file missing"},
    {"Vex316", {.model = "vex216"}, "Target model incompatible"},
    {"Vex324", {.model = "vex324"}, "Model file missing"},
    {"Vex324", {.model = "vex924"}, "Target model incompatible"},
    {"Vex733", {.model = "vald3"}, "Model file missing"},
    {"Vex733", {.model = "vald3", .bootRev = 0x66}, "Boot version incompatible"},
    {"Vex733", {.model = "tord48"}, "Target model incompatible"},
    {"Vex748", {.model = "tord48"}, "Model file missing"},
    {"Vex748", {.model = "tord48", .bootRev = 0x64}, "Boot version incompatible"},
    {"Vex924", {.model = "vex924"}, "Model file missing"},
    {"Vex924", {.model = "vex924", .bootRev = 120}, "Boot version incompatible"},
    {"Vex924", {.model = "vex932"}, "Target model incompatible"},
    {"Vex932", {.model = "vex932", .bootRev = 119}, "Model file missing"},
    {"Vex932", {.model = "vex932", .bootRev = 99}, "Boot version incompatible"},
    {"Vex936", {.model = "vex936", .bootRev = 100}, "Model file missing"},
    {"Vex936", {.model = "vex924"}, "Target model incompatible"},
};

TEST(Production, EveryMembersModelAndBootRevisionCheck) {
  for (const ModelCase& c : kModels) {
    SCOPED_TRACE(std::string(c.unit) + " on " + c.board.model + " rev " + std::to_string(c.board.bootRev));
    ProdRig r(c.unit, c.board);
    EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }), c.message);
    EXPECT_EQ(r.Prod.Status.Text(), std::string("Error: ") + c.message);
  }
}

TEST(Production, FirmwareFileMissing) {
  ProdRig r("Vex324", {});
  r.Prod.ModelFile.SetText(r.modelFile);
  r.Prod.FirmwareFile.SetText((r.dir / "none.hex").string());
  EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }), "Firmware file missing");
}

TEST(Production, RefusedEditionStopsTheRunWithTheLongMessage) {
  ProdRig r("Vex324", NewBoard());
  NewBoardPlan(r, 0x0554, "00012");
  EXPECT_EQ(MessageOf([&] { r.Prod.Button1Click(); }),
            "Firmware version not supported. Boot=54.102 File=54.005");
  EXPECT_EQ(r.Reg(13), 0) << "nothing written";
  EXPECT_EQ(r.Prod.NextId.Text(), "00012");
  EXPECT_FALSE(std::filesystem::exists(r.dir / "Vex324" / "Vex324prod.ini"));
}

// The compatibility rules by member, boot word and image Ver, for the run and for "Fw Upload".
struct CompatCase {
  const char* unit;
  uint16_t botReg, ver;
  bool run;
  const char* message;  // "" accepted
};
const CompatCase kCompat[] = {
    {"Vex324", 0x6654, 0x0654, true, ""},
    {"Vex324", 0x6654, 0x0854, false, ""},
    {"Vex324", 0x6654, 0x0554, true, "Firmware version not supported. Boot=54.102 File=54.005"},
    {"Vex324", 0x6554, 0x0554, true, ""},
    {"Vex324", 0x6554, 0x0558, false, "Firmware model mismatch. Boot=54.101 File=58.005"},
    {"Vex324", 0x6558, 0x0554, true, "Model mismatch. Boot=58.101 File=54.005"},
    {"Vex324", 0x7854, 0x1454, true, ""},
    {"Vex324", 0x8C54, 0x2854, true, ""},
    {"Vex324", 0x6954, 0x0A54, true, "Boot version not supported. Boot=54.105 File=54.010"},
    {"Vex308", 0x0158, 0x2858, true, ""},
    {"Vex308", 0x6658, 0x2A58, false, ""},
    {"Vex308", 0x6658, 0x0A58, true, "Firmware version not supported"},
    {"Vex308", 0x6654, 0x0954, true, "Target model incompatible"},
    {"Vex308", 0x6658, 0x0954, true, "Model mismatch"},
    {"Vex308", 0x7058, 0x0958, true, "Boot version not supported"},
    {"Vex216", 0x9146, 0x2D46, true, ""},
    {"Vex216", 0x6646, 0x0B46, true, "Firmware version not supported"},
    {"Vex216", 0x6646, 0x0958, true, "Firmware model mismatch"},
    {"Vex216", 0x6658, 0x0946, true, "Model mismatch"},
    {"Vex216", 0x8F46, 0x2A46, false, "Boot version not supported"},
    {"Vex316", 0x6951, 0x1151, true, ""},
    {"Vex316", 0x6951, 0x1051, true, "Firmware version not supported"},
    {"Vex316", 0x6851, 0x1151, false, "Boot version not supported"},
    {"Vex316", 0x6954, 0x1151, false, "Target model incompatible"},
    {"Vex316", 0x6954, 0x1151, true, "Model mismatch"},
    {"Vex316", 0x6951, 0x1154, true, "Firmware model mismatch"},
    {"Vex215", 0x4316, 0x4116, true, ""},
    {"Vex215", 0x4316, 0x4110, true, "Firmware model mismatch"},
    {"Vex215", 0x4316, 0x4110, false, "Model mismatch"},
    {"Vex733", 0x6563, 0x0A63, true, ""},
    {"Vex733", 0x6563, 0x0A6E, true, "Firmware model mismatch"},
    {"Vex733", 0x656E, 0x0A63, false, "Model mismatch"},
    {"Vex748", 0x656E, 0x056E, false, ""},
    {"Vex748", 0x656E, 0x0563, true, "Firmware model mismatch"},
    {"Vex924", 0x6E84, 0x0884, true, ""},
    {"Vex924", 0x6E84, 0x0883, true, "Firmware model mismatch"},
    {"Vex932", 0x6E83, 0x0884, false, "Model mismatch"},
    {"Vex936", 0x6E8A, 0x088A, false, ""},
};

// The objects a production window works with, without a board.
struct Offline {
  TPorts1 ports;
  TMixer1 mixer;
  TLoader1 loader{ports};
  std::unique_ptr<IMainLink> link = MakeMainLink(ports);
  NoDesktop desktop;
  TMain1 main{*link, desktop};
};

TEST(Production, CompatibilityRulesOfEveryMember) {
  Offline o;
  TPorts1& ports = o.ports;
  TMixer1& mixer = o.mixer;
  for (const CompatCase& c : kCompat) {
    SCOPED_TRACE(std::string(c.unit) + " " + IntToHex(c.botReg, 4) + " " + IntToHex(c.ver, 4) +
                 (c.run ? " run" : " Fw Upload"));
    TVexProd1 prod(ProdMember(c.unit), ports, o.main, mixer, o.loader);
    ports.BotReg = c.botReg;
    ports.BotMod = c.botReg & 0xFF;
    ports.BotRev = c.botReg >> 8;
    mixer.AppBeg = 0x800;
    mixer.SetIdf(tIdf{0, 0, 1, c.ver});
    EXPECT_EQ(MessageOf([&] { prod.CheckCompatible(c.run); }), c.message);
  }
}

TEST(Production, FailedLogWriteLeavesNextIdAsItWas) {
  ProdRig r("Vex324", NewBoard());
  NewBoardPlan(r, 0x0854, "00012");
  const auto log = r.dir / "Vex324" / "Vex324prod.ini";
  std::filesystem::create_directories(log);  // a folder where the log should be: it cannot be read
  EXPECT_NE(MessageOf([&] { r.Prod.Button1Click(); }), "");
  EXPECT_EQ(r.Prod.NextId.Text(), "00012");
  EXPECT_EQ(r.Prod.Status.Color, clProdError);
}

TEST(Production, FwUploadFlashesTheChosenFile) {
  ProdRig r("Vex324", NewBoard());
  r.Ports1.Button1Click();
  r.Answers1.file = r.Firmware(0x0654);
  r.Prod.UploadFirm();
  ASSERT_EQ(r.Answers1.dialogs.size(), 1u);
  EXPECT_EQ(r.Answers1.dialogs[0].Title, "Select Application File");
  EXPECT_EQ(r.Answers1.dialogs[0].InitialDir, (r.dir / "Vex324" / "Firmware").string());
  EXPECT_EQ(r.Ports1.AppReg, 0x0654);
  EXPECT_EQ(r.Loader1.Caption, "Upload Firmware File=80 Mark=54.006");
  // a refused edition never reaches the board
  r.Answers1.file = r.Firmware(0x0554);
  EXPECT_EQ(MessageOf([&] { r.Prod.UploadFirm(); }),
            "Firmware version not supported. Boot=54.102 File=54.005");
}

TEST(Production, DoProductOnlyWhenIdleMembers) {
  for (const char* unit : {"Vex324", "Vex308"}) {
    SCOPED_TRACE(unit);
    Offline o;
    TVexProd1 prod(ProdMember(unit), o.ports, o.main, o.mixer, o.loader);
    prod.DataDir = (std::filesystem::temp_directory_path() / "vex_prod_show").string();
    int shown = 0;
    prod.OnShow = [&] { ++shown; };
    prod.ButtonEnabled = false;  // a run under way
    prod.DoProduct();
    EXPECT_EQ(shown, prod.Row.OnlyWhenIdle ? 0 : 1);
    prod.ButtonEnabled = true;
    prod.DoProduct();
    EXPECT_EQ(shown, prod.Row.OnlyWhenIdle ? 1 : 2);
  }
}

}  // namespace
}  // namespace vex::test
