// Configuration image files: history and current sections, atomic whole-file writes.
#include "config/EepFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vex {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder named after the process id and the test, removed first in case an
// earlier run left it; isa is set up for Vex324 with app 8 and the two edits.
class EepFileTest : public ::testing::Test {
 protected:
  fs::path dir;
  TIsaMaps1 isa;
  TEdit det{"Detection <3~250mS>:"}, clr{"Clearance <3~250ms>:"};
  // File hands TEepFile a lambda that reads clock, so assigning clock changes the time later saves
  // stamp; a save at 2024-02-29 12:34:56 names its history section with the suffix 20240229123456.
  TDateTime clock = EncodeDateTime(2024, 2, 29, 12, 34, 56);

  void SetUp() override {
    dir = fs::temp_directory_path() / ("eepfile-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    SetupForModel(isa, TVexModel::Vex324, 8, &det, &clr);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The clock lambda captures this, so a returned TEepFile must not outlive the fixture.
  TEepFile File(const std::string& form) {
    return TEepFile(form, [this] { return clock; });
  }
  // The file is read in binary so carriage returns are compared byte for byte.
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Sections come back in the order they stand in the file, sorted by load order.
  static std::vector<std::string> Sections(const fs::path& p) {
    CSimpleIniA doc;
    EXPECT_GE(doc.LoadFile(p.string().c_str()), 0);
    CSimpleIniA::TNamesDepend names;
    doc.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> r;
    for (const auto& n : names) r.push_back(n.pItem);
    return r;
  }
  // Only the Modbus ID varies between calls; the other four fields are fixed.
  static TEepKeys Fields(const std::string& modbusId) {
    return {{"LabeledEdit1", "00042"},
            {"LabeledEdit2", "2024/01/05"},
            {"LabeledEdit10", modbusId},
            {"LabeledEdit11", "5"},
            {"LabeledEdit12", "20"}};
  }
  // LoadConfig returns values in this order, with "" for a key the section lacks.
  const std::vector<std::string> loadKeys = {"LabeledEdit10", "LabeledEdit11", "LabeledEdit12"};
  const TEepHeader header{"Vex324 App 54.008", "Vex324 Boot 54.002", "vexcli test"};
};

TEST_F(EepFileTest, TwoSavesLeaveTwoHistorySectionsAndOneCurrent) {
  const fs::path file = dir / "SN00042.eep";
  TEepFile f = File("Vex324cfg1");
  isa.DefaultT();
  f.SaveConfig(file.string(), header, Fields("7"), &isa);
  clock = EncodeDateTime(2024, 3, 1, 8, 0, 5);
  // The second save differs from the first in channel 2's green entry as well as in the Modbus ID.
  isa.SelectChannels({2});
  isa.ListChange(isAlm, ipColor, lcGreen);
  f.SaveConfig(file.string(), header, Fields("9"), &isa);

  // Each save adds a history section named after its clock, and the one current section comes
  // last.
  EXPECT_EQ(Sections(file), (std::vector<std::string>{"Vex324cfg1.20240229123456",
                                                      "Vex324cfg1.20240301080005", "Vex324cfg1"}));
  CSimpleIniA doc;
  ASSERT_GE(doc.LoadFile(file.string().c_str()), 0);
  EXPECT_STREQ(doc.GetValue("Vex324cfg1.20240229123456", "LabeledEdit10", ""), "7");
  EXPECT_STREQ(doc.GetValue("Vex324cfg1.20240301080005", "LabeledEdit10", ""), "9");
  // SaveDateTime is the second save's clock.
  EXPECT_STREQ(doc.GetValue("Vex324cfg1", "SaveDateTime", ""), "2024-03-01 08:00:05");
  EXPECT_STREQ(doc.GetValue("Vex324cfg1", "ModelID", ""), "Vex324 App 54.008");
  EXPECT_STREQ(doc.GetValue("Vex324cfg1", "AlmGrn", ""), "$000002");

  // keys in the order written: header, fields, sequence keys
  CSimpleIniA::TNamesDepend keys;
  doc.GetAllKeys("Vex324cfg1", keys);
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> order;
  for (const auto& k : keys) order.push_back(k.pItem);
  ASSERT_GE(order.size(), 10u);
  const std::vector<std::string> head = {"SaveDateTime",  "ModelID",      "BootID",        "Program",
                                         "LabeledEdit1",  "LabeledEdit2", "LabeledEdit10", "LabeledEdit11",
                                         "LabeledEdit12", "AlmRed"};
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 10), head);

  // Clearing first shows that what follows comes from the file.
  isa.Clear();
  const auto values = f.LoadConfig(file.string(), loadKeys, &isa);
  EXPECT_EQ(values, (std::vector<std::string>{"9", "5", "20"}));
  EXPECT_EQ(isa.Eep.AlmGrn, 2u);
  EXPECT_EQ(isa.Eep.AlmRed, 0xFFFFFFFFFFFDull);
  EXPECT_EQ(isa.ChnLines[1].substr(0, 12), "02 = R-10 = ");
  EXPECT_TRUE(fs::exists(file));
  // The folder holds only the saved file, so the write leaves no temporary file behind.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename(), "SN00042.eep");  // no temp left
}

TEST_F(EepFileTest, OtherSectionsSurviveASave) {
  const fs::path file = dir / "model.eem";
  {
    std::ofstream f(file);
    // The file already holds a foreign section and an old current section with a key the save does
    // not write.
    f << "[Notes]\nauthor=bench 3\n\n[Vex324cfg1]\nLabeledEdit10=3\nStale=1\n";
  }
  TEepFile f = File("Vex324cfg1");
  isa.DefaultA();
  f.SaveConfig(file.string(), header, Fields("4"), &isa);
  CSimpleIniA doc;
  ASSERT_GE(doc.LoadFile(file.string().c_str()), 0);
  EXPECT_STREQ(doc.GetValue("Notes", "author", ""), "bench 3");
  EXPECT_STREQ(doc.GetValue("Vex324cfg1", "LabeledEdit10", ""), "4");
  EXPECT_EQ(doc.GetValue("Vex324cfg1", "Stale", nullptr), nullptr);  // the current section is replaced
}

TEST_F(EepFileTest, AnotherModelsFileLoadsNothingAndRaisesNothing) {
  const fs::path file = dir / "vex936.eem";
  TIsaMaps1 other;
  // The other model's isa has app 0 and no edits.
  SetupForModel(other, TVexModel::Vex936, 0, nullptr, nullptr);
  other.DefaultT();
  File("Vex936cfg1").SaveConfig(file.string(), header, Fields("5"), &other);

  isa.DefaultA();
  std::vector<std::string> values;
  ASSERT_NO_THROW(values = File("Vex324cfg1").LoadConfig(file.string(), loadKeys, &isa));
  // Without a Vex324cfg1 section each key comes back empty.
  EXPECT_EQ(values, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(isa.Eep.AlmRed, 0u);
  EXPECT_EQ(isa.Eep.AckRo1, 0u);
  EXPECT_EQ(isa.Eep.TstBtn, 7);
  EXPECT_EQ(isa.ChnLines[0], "01 ---");
}

TEST_F(EepFileTest, MissingFileIsNamed) {
  const std::string file = (dir / "SN00001.eep").string();
  try {
    File("Vex324cfg1").LoadConfig(file, loadKeys, &isa);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Model File not Found, " + file);
  }
  // A folder in place of a file is also refused.
  EXPECT_THROW(File("Vex324cfg1").LoadConfig(dir.string(), loadKeys, &isa), Exception);
}

TEST_F(EepFileTest, RefusedConfiguratorLeavesTheFileAsItWas) {
  const fs::path file = dir / "SN00042.eep";
  TEepFile f = File("Vex324cfg1");
  isa.DefaultT();
  f.SaveConfig(file.string(), header, Fields("7"), &isa);
  const std::string before = Read(file);
  // 999 is above the 250 limit, so both save forms refuse and the file's bytes must stay exactly
  // as before.
  isa.EditChange(edAlmTim, "999");
  // The clock is moved so that a save going through would add a history section with a new name.
  clock = EncodeDateTime(2024, 3, 2);
  EXPECT_THROW(f.SaveConfig(file.string(), header, Fields("8"), &isa), Exception);
  EXPECT_EQ(Read(file), before);
  EXPECT_THROW(f.SaveConfig2(file.string(), "", header, Fields("8"), &isa), Exception);
  EXPECT_EQ(Read(file), before);
}

TEST_F(EepFileTest, ModelsWithoutSequencesWriteOnlyTheirFields) {
  const fs::path file = dir / "vald.eem";
  TEepFile f = File("Vex733cfg1");
  TEepKeys fields = Fields("3");
  fields.push_back({"LabeledEdit20", "500"});
  // Without an isa no sequence keys are written, and this save leaves only the current section.
  f.SaveConfig2(file.string(), "", header, fields, nullptr);
  CSimpleIniA doc;
  ASSERT_GE(doc.LoadFile(file.string().c_str()), 0);
  EXPECT_EQ(doc.GetValue("Vex733cfg1", "AlmRed", nullptr), nullptr);
  const auto values =
      f.LoadConfig(file.string(), {"LabeledEdit10", "LabeledEdit20", "LabeledEdit21"}, nullptr);
  // LabeledEdit21 was never written, so it loads as "".
  EXPECT_EQ(values, (std::vector<std::string>{"3", "500", ""}));
  EXPECT_EQ(Sections(file), std::vector<std::string>{"Vex733cfg1"});
}

TEST_F(EepFileTest, LineBreaksInATextStayInItsValue) {
  struct Case {
    std::string typed, loaded;
  } cases[] = {{"5\n[Vex324cfg1]\nAlmRed=$1", "5 [Vex324cfg1] AlmRed=$1"},
               {"7\r\nLabeledEdit11=99", "7  LabeledEdit11=99"},
               {"12", "12"}};
  const fs::path file = dir / "typed.eem";
  TEepFile f = File("Vex324cfg1");
  isa.DefaultT();
  for (const Case& c : cases) {
    // The file is removed per case so each starts with one history section.
    fs::remove(file);
    TEepHeader h = header;
    // A line break in a header value must not start a Vex936cfg1 section either.
    h.BootID = "Boot\n[Vex936cfg1]";
    f.SaveConfig(file.string(), h, Fields(c.typed), &isa);
    EXPECT_EQ(Sections(file), (std::vector<std::string>{"Vex324cfg1.20240229123456", "Vex324cfg1"}))
        << c.loaded;
    isa.Clear();
    const auto values = f.LoadConfig(file.string(), loadKeys, &isa);
    EXPECT_EQ(values, (std::vector<std::string>{c.loaded, "5", "20"}));
    // AlmRed keeps the value that was saved, not the "$1" typed inside the text.
    EXPECT_EQ(isa.Eep.AlmRed, 0xFFFFFFFFFFFFull) << c.loaded;
  }
}

// A file the reader cannot take whole is refused by loading and saving alike and stays as it
// was: a save would otherwise drop what the reader skipped.
TEST_F(EepFileTest, UnreadableFileIsRefusedAndLeftAlone) {
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"NulByte", std::string("[Vex324cfg1]\nLabeledEdit10=3\n[Notes]\nx=1\0y\n[Later]\nz=2\n", 55),
       "line 4 holds a NUL byte"},
      {"Latin1", "[Notes]\nauthor=Jos\xE9\n[Vex324cfg1]\nLabeledEdit10=3\n", "line 2 is not UTF-8 text"},
      {"Garbage", "[Vex324cfg1]\nLabeledEdit10=3\njust words\n",
       "line 3 is neither a [section] nor a key=value line"},
      {"LoneReturn", "[Notes]\na=1\rb=2\n", "line 2 holds a lone carriage return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / (std::string(c.name) + ".eep");
    {
      std::ofstream f(file, std::ios::binary);
      f << c.text;
    }
    TEepFile f = File("Vex324cfg1");
    isa.DefaultT();
    // All three operations are tried on the same file; each must throw the same message and leave
    // the bytes unchanged.
    for (int op = 0; op < 3; ++op) {
      try {
        if (op == 0) f.SaveConfig(file.string(), header, Fields("4"), &isa);
        if (op == 1) f.SaveConfig2(file.string(), "", header, Fields("4"), &isa);
        if (op == 2) f.LoadConfig(file.string(), loadKeys, &isa);
        // Reached only if the operation took the file without throwing.
        ADD_FAILURE() << "operation " << op << " took the file";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read " + file.string() + ": " + c.why + "; the file is left unchanged");
      }
      EXPECT_EQ(Read(file), c.text);
    }
  }
}

// What a save does not write is carried through as it was, byte for byte: other sections with
// their comments, duplicate keys and CRLF line ends. The saved sections take the file's line
// ends, and an old current section in other letter case is replaced, not kept beside the new one.
TEST_F(EepFileTest, ForeignTextIsCarriedByteForByte) {
  const std::string head =
      "; site notes\r\n[Notes]\r\nauthor = bench 3\r\nauthor=second\r\n# keep me\r\n\r\n";
  const std::string tail = "; about the panel\r\n[Panel]\r\nx=1\r\nx=2\r\n";
  // The old current section's name differs from "Vex324cfg1" only in letter case.
  const std::string own = "[vex324CFG1]\r\nLabeledEdit10=3\r\nStale=1\r\n";
  const fs::path file = dir / "site.eep";
  {
    std::ofstream f(file, std::ios::binary);
    f << head << own << tail;
  }
  TEepFile f = File("Vex324cfg1");
  isa.DefaultA();
  f.SaveConfig(file.string(), header, Fields("4"), &isa);
  const std::string text = Read(file);
  // The foreign text stays at the front, head then tail, with the old current section taken from
  // between them.
  EXPECT_EQ(text.substr(0, head.size() + tail.size()), head + tail);
  EXPECT_EQ(text.find("Stale"), std::string::npos);
  EXPECT_EQ(text.find("vex324CFG1"), std::string::npos);
  const std::string rest = text.substr(head.size() + tail.size());
  // rfind with position 0 returning 0 means rest starts with that text: a blank CRLF line, then
  // the history section.
  EXPECT_EQ(rest.rfind("\r\n[Vex324cfg1.20240229123456]\r\nSaveDateTime=2024-02-29 12:34:56\r\n", 0), 0u)
      << rest;
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < rest.size(); ++i)
    if (rest[i] == '\n') ++lf, crlf += i > 0 && rest[i - 1] == '\r';
  EXPECT_EQ(lf, crlf) << "every saved line ends in CRLF";
  EXPECT_EQ(Sections(file),
            (std::vector<std::string>{"Notes", "Panel", "Vex324cfg1.20240229123456", "Vex324cfg1"}));
  // a second save keeps the foreign text again and replaces only the current section
  clock = EncodeDateTime(2024, 3, 1);
  f.SaveConfig(file.string(), header, Fields("5"), &isa);
  const std::string again = Read(file);
  EXPECT_EQ(again.substr(0, head.size() + tail.size()), head + tail);
  const auto values = f.LoadConfig(file.string(), loadKeys, &isa);
  EXPECT_EQ(values[0], "5");
  // Notes, Panel, two history sections and one current section make 5.
  EXPECT_EQ(Sections(file).size(), 5u);
}

// Files that were read and saved once must be taken again as written: a byte-order mark does not
// hide the current section, a last line ending in a bare CR is completed, and repeated saves
// neither add blank lines nor keep a stale current section.
TEST_F(EepFileTest, SavedFilesAreReadBackAsWritten) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"Bom", "\xEF\xBB\xBF[Vex324cfg1]\nLabeledEdit10=3\nStale=1\n"},
      {"BomCrlf", "\xEF\xBB\xBF[Notes]\r\na=1\r\n\r\n[vex324cfg1]\r\nLabeledEdit10=3\r\n"},
      {"BareCrLast", "[Notes]\r\na=1\r\nb=2\r"},
      {"BareCrLastLf", "[Notes]\na=1\r"},
      {"NoEolLast", "[Vex324cfg1]\nLabeledEdit10=3"},
      {"BlankLines", "[Notes]\na=1\n\n\n[Vex324cfg1]\nLabeledEdit10=3\n\n\n; tail\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / (std::string(c.name) + ".eep");
    {
      std::ofstream f(file, std::ios::binary);
      f << c.text;
    }
    TEepFile f = File("Vex324cfg1");
    isa.DefaultT();
    // previous holds the file text from the save before.
    std::string previous;
    for (int save = 0; save < 4; ++save) {
      // Each save gets its own second so history section names never repeat.
      clock = EncodeDateTime(2024, 3, 1, 8, 0, save);
      f.SaveConfig(file.string(), header, Fields(std::to_string(10 + save)), &isa);
      std::string text;
      // ReadText refuses text it cannot take whole, so every saved file must pass the same checks
      // a later load applies.
      ASSERT_NO_THROW(TEepFile::ReadText(file.string(), text)) << "save " << save;
      const auto s = Sections(file);
      EXPECT_EQ(std::count(s.begin(), s.end(), "Vex324cfg1"), 1) << text;
      EXPECT_EQ(f.LoadConfig(file.string(), loadKeys, &isa)[0], std::to_string(10 + save));
      EXPECT_EQ(text.find("Stale"), std::string::npos);
      // A byte-order mark is kept when the original had one and is never added.
      EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0) == 0, c.text.rfind("\xEF\xBB\xBF", 0) == 0);
      if (save > 0) {
        // each save adds its history block and one blank line, nothing else
        const size_t blanks = [](const std::string& t) {
          size_t n = 0;
          for (size_t i = t.find("\n\n"); i != std::string::npos; i = t.find("\n\n", i + 1)) ++n;
          for (size_t i = t.find("\n\r\n"); i != std::string::npos; i = t.find("\n\r\n", i + 1)) ++n;
          return n;
        }(text);
        const size_t before = [](const std::string& t) {
          size_t n = 0;
          for (size_t i = t.find("\n\n"); i != std::string::npos; i = t.find("\n\n", i + 1)) ++n;
          for (size_t i = t.find("\n\r\n"); i != std::string::npos; i = t.find("\n\r\n", i + 1)) ++n;
          return n;
        }(previous);
        // Each save adds exactly one blank line.
        EXPECT_EQ(blanks, before + 1) << text;
      }
      previous = text;
    }
  }
}

// A save killed at any moment leaves the old file or the new one, never a history section
// without its current section.
TEST_F(EepFileTest, KilledSaveLeavesTheOldFileOrTheNewOne) {
  const fs::path file = dir / "SN00042.eep";
  isa.DefaultT();
  File("Vex324cfg1").SaveConfig(file.string(), header, Fields("1"), &isa);
  for (int round = 0; round < 40; ++round) {
    // The child saves over and over until it is killed; the parent lets it run a varying time
    // first.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // k starts at 2 and stamps minute and second from itself, e.g. k = 75 gives 08:01:15; the
      // loop never ends, only SIGKILL stops it.
      for (int k = 2;; ++k) {
        clock = EncodeDateTime(2024, 3, 1, 8, k / 60 % 60, k % 60);
        File("Vex324cfg1").SaveConfig(file.string(), header, Fields(std::to_string(k)), &isa);
      }
    }
    ::usleep(static_cast<useconds_t>(200 + round * 397 % 5000));
    ::kill(child, SIGKILL);
    int st = 0;
    ::waitpid(child, &st, 0);
    std::string text;
    ASSERT_NO_THROW(TEepFile::ReadText(file.string(), text)) << "round " << round;
    CSimpleIniA doc;
    ASSERT_GE(doc.LoadData(text), 0);
    const auto s = Sections(file);
    // At least one history section and the current section must be present.
    ASSERT_GE(s.size(), 2u) << text;
    EXPECT_EQ(s.back(), "Vex324cfg1") << "round " << round;
    // the newest history section holds what the current section holds
    EXPECT_STREQ(doc.GetValue(s[s.size() - 2].c_str(), "LabeledEdit10", "?"),
                 doc.GetValue("Vex324cfg1", "LabeledEdit10", "!"))
        << "round " << round;
    // The file is rebuilt each round so it does not keep growing.
    fs::remove(file);
    File("Vex324cfg1").SaveConfig(file.string(), header, Fields("1"), &isa);
  }
}

TEST_F(EepFileTest, UnwritableFolderIsReported) {
  // The parent folder does not exist, so the write must throw.
  EXPECT_THROW(WriteFileAtomic((dir / "no-such-folder" / "x.eep").string(), "x"), Exception);
}

}  // namespace
}  // namespace vex
