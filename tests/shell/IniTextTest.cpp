// The text layer under every INI file: whole-file checks, one-line values, atomic replacement.
#include "shell/IniText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comm/LinkIni.h"
#include "rtu/Rtu3type.h"
#include "shell/Basics.h"

namespace vex {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder named after the process and the test, cleared before use so leftovers
// from an earlier run cannot affect the hidden-file checks.
class IniText : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vex_initext_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "a.ini").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode, so a BOM, CR and NUL reach the file byte for byte.
  void Put(const std::string& text) const {
    std::ofstream f(file, std::ios::binary);
    f << text;
  }
  std::string Text() const {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Names beginning with a dot, which is how the test finds temporary files that saves leave
  // behind.
  std::vector<std::string> Hidden() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().front() == '.') r.push_back(e.path().filename().string());
    return r;
  }
  fs::path dir;
  std::string file;
};

// Every line the reader would misread, drop or file under another section is refused by its
// number; lines it reads as written pass.
TEST_F(IniText, LinesTheReaderWouldMisreadAreRefusedByNumber) {
  struct Case {
    std::string text;
    // An accepted text must come back from ReadIniText exactly as written, including BOM, CRLF and
    // comments.
    int line;  // 0: accepted
    const char* why;
  } cases[] = {
      {"[A]\nk=v\n", 0, ""},
      {"\xEF\xBB\xBF[A]\r\nk=v\r\n", 0, ""},
      {"; note\n# note\n\n[A] ; note\nk = v w\n", 0, ""},
      {"[A]\nk=v\n[Bogus=1\nNextID=7\n", 3, "not closed"},
      {"[A]\n  [B\n", 2, "not closed"},
      {"[A]junk\nk=v\n", 1, "text after"},
      {"[A]\n=v\n", 2, "no key"},
      {"[A]\njust words\n", 2, "neither"},
      {"[A]\nk=v\rw\n", 2, "carriage return"},
      {"[A]\nk=v\r\r\n", 2, "carriage return"},
      {std::string("[A]\nk=v\0w\n", 10), 2, "NUL"},
      {"[A]\nk=\xC3\n", 2, "UTF-8"},
      {"\xEF\xBB\xBF[A\n", 1, "not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Put(c.text);
    std::string got;
    if (c.line == 0) {
      EXPECT_TRUE(ReadIniText(file, got));
      EXPECT_EQ(got, c.text);
      continue;
    }
    try {
      ReadIniText(file, got);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("Cannot read " + file + ": line " + std::to_string(c.line) + " "), std::string::npos)
          << m;
      EXPECT_NE(m.find(c.why), std::string::npos) << m;
    }
  }
  // A missing file gives false instead of throwing, while a folder given as the path throws.
  EXPECT_FALSE(ReadIniText((dir / "none.ini").string(), file));
  EXPECT_THROW(ReadIniText(dir.string(), file), Exception);
}

// A value, key or section name with a line break would start lines of its own in the file.
TEST_F(IniText, LineBreaksInNamesOrValuesAreRefusedBeforeWriting) {
  struct Case {
    const char *section, *key, *value;
  } cases[] = {
      {"Factory", "Modelfile", "m.eem\nNextID = 00007\n"},
      {"Factory", "Modelfile", "m.eem\rNextID = 00007"},
      {"Factory", "Model\nfile", "m.eem"},
      {"Fac\ntory", "Modelfile", "m.eem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CSimpleIniA doc;
    doc.SetValue("Factory", "NextID", "00003");
    doc.SetValue(c.section, c.key, c.value);
    // A value, key or section name holding LF or CR must throw from IniDocText before any text is
    // produced.
    EXPECT_THROW(IniDocText(doc, file), Exception);
  }
  CSimpleIniA doc;
  doc.SetValue("Factory", "NextID", "00003");
  // A clean document is written with no spaces around '=' and LF line ends.
  EXPECT_EQ(IniDocText(doc, file), "[Factory]\nNextID=00003\n");
}

TEST_F(IniText, ReplacementKeepsPermissionsAndClearsStaleTemporaries) {
  Put("old");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // left by saves killed before their rename; another file's temporary is not ours
  for (const char* t : {".a.ini.Ab12Cd", ".a.ini.zzzzzz", ".b.ini.Ab12Cd", ".a.ini.toolongname"})
    std::ofstream(dir / t) << "partial";
  WriteFileAtomic(file, "new");
  EXPECT_EQ(Text(), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Replacing the file keeps its earlier 0600 mode instead of taking the new file's default.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  auto hidden = Hidden();
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(hidden, (std::vector<std::string>{".a.ini.toolongname", ".b.ini.Ab12Cd"}));

  const std::string fresh = (dir / "fresh.ini").string();
  WriteFileAtomic(fresh, "x");
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // A file that did not exist before is created with mode 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Link settings: a refused value leaves the file as it was; keys of any case are one key.
TEST_F(IniText, LinkSettingsRefuseLineBreaksAndMatchKeysInAnyCase) {
  Put("[Ports1]\nBaudRate = 19200\n");
  // The newline would start an [Other] section, so the write is refused and the file stays byte
  // for byte as it was.
  EXPECT_THROW(WriteIniSection(file, "Ports1", {{"Host", "10.0.0.1\n[Other]"}}), Exception);
  EXPECT_EQ(Text(), "[Ports1]\nBaudRate = 19200\n");
  WriteIniSection(file, "ports1", {{"baudrate", "38400"}});
  TIniValues v;
  ASSERT_TRUE(ReadIniSection(file, "PORTS1", v));
  ASSERT_EQ(v.size(), 1u);
  // Section and key in another case update the existing entry: there is one key, still spelled
  // BaudRate.
  EXPECT_EQ(v["BaudRate"], "38400");
}

// The rack tools' settings: keys written in another case are found, and kept, not emptied.
TEST_F(IniText, RackToolSettingsFindKeysInAnyCase) {
  Put("[AppFiles]\nlabelededit1 = /data/app.hex\nLABELEDEDIT50 = /data/out.rtua\n");
  // Keys written in lower and upper case are found under the spelling LabeledEdit1.
  const TIniValues keys = ReadIniSection(file, "appfiles");
  ASSERT_EQ(keys.count("LabeledEdit1"), 1u);
  EXPECT_EQ(keys.at("LabeledEdit1"), "/data/app.hex");
  EXPECT_EQ(keys.at("LabeledEdit50"), "/data/out.rtua");
  WriteIniKeys(file, "AppFiles", {{"LabeledEdit1", "/data/app2.hex"}});
  const TIniValues again = ReadIniSection(file, "AppFiles");
  EXPECT_EQ(again.at("LabeledEdit1"), "/data/app2.hex");
  EXPECT_EQ(again.at("LabeledEdit50"), "/data/out.rtua");
  // Writing one key leaves LabeledEdit50 as it was and adds no second LabeledEdit1.
  EXPECT_EQ(again.size(), 2u);
  // CR LF inside the value would add a LabeledEdit50 line, so the write is refused and the stored
  // value stays.
  EXPECT_THROW(WriteIniKeys(file, "AppFiles", {{"LabeledEdit1", "a\r\nLabeledEdit50=x"}}), Exception);
  EXPECT_EQ(ReadIniSection(file, "AppFiles").at("LabeledEdit50"), "/data/out.rtua");
}

}  // namespace
}  // namespace vex
