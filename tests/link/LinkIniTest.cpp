/*
 * Checks ReadIniSection and WriteIniSection against files in a private folder per test, named from
 * the process id and the test name, emptied in SetUp and removed in TearDown. Writing one section
 * keeps other sections and keys the caller did not pass, an empty value still counts as a present
 * key, and a rewrite leaves a single file behind. A write into a read-only or missing folder
 * raises Exception and leaves the old file and the folder tree as they were. IniPathOf and
 * OwnIniPath place the file beside the executable under its name.
 */
#include "comm/LinkIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/Basics.h"

namespace vex {
namespace {

namespace fs = std::filesystem;

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vex_ini_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "vexsim.ini").string();
  }
  // Write permission comes back first, since the read-only test leaves the folder at 0555 and
  // remove_all could not delete inside it otherwise.
  void TearDown() override {
    ::chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_);
  }
  std::string Text() const {
    std::ifstream f(path_);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(IniFile, MissingFileReadsNothing) {
  TIniValues v;
  EXPECT_FALSE(ReadIniSection(path_, "Ports1", v));
  EXPECT_TRUE(v.empty());
}

TEST_F(IniFile, RoundTripKeepsOtherSectionsAndKeys) {
  // Extra exists only in the old file, so finding it afterwards shows the write merges into the
  // section instead of replacing it.
  std::ofstream(path_) << "[Other]\nKeep=yes\n\n[Ports1]\nExtra=1\nComboBox2=7\n";
  WriteIniSection(path_, "Ports1", {{"ComboBox2", "5"}, {"LabeledEdit1", "$EE"}, {"ComboBox1", ""}});
  TIniValues p, o;
  ASSERT_TRUE(ReadIniSection(path_, "Ports1", p));
  ASSERT_TRUE(ReadIniSection(path_, "Other", o));
  EXPECT_EQ(p["ComboBox2"], "5");
  EXPECT_EQ(p["LabeledEdit1"], "$EE");
  EXPECT_EQ(p.count("ComboBox1"), 1u);
  EXPECT_EQ(p["ComboBox1"], "");
  EXPECT_EQ(p["Extra"], "1");
  EXPECT_EQ(o["Keep"], "yes");
}

TEST_F(IniFile, WriteLeavesNoTemporaryFiles) {
  WriteIniSection(path_, "Ports1", {{"A", "1"}});
  WriteIniSection(path_, "Ports1", {{"A", "2"}});
  size_t n = 0;
  // Exactly one entry must remain; any temporary file left by either write would be counted here.
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++n;
  }
  EXPECT_EQ(n, 1u);
  EXPECT_NE(Text().find("A=2"), std::string::npos) << Text();
}

TEST_F(IniFile, UnwritableFolderRaisesAndKeepsTheOldFile) {
  // Root bypasses folder permissions, so the write would succeed and the test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  WriteIniSection(path_, "Ports1", {{"A", "1"}});
  const std::string before = Text();
  ::chmod(dir_.c_str(), 0555);
  EXPECT_THROW(WriteIniSection(path_, "Ports1", {{"A", "2"}}), Exception);
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(Text(), before);
}

TEST_F(IniFile, MissingFolderRaisesWithThePath) {
  const std::string p = (dir_ / "gone" / "vexsim.ini").string();
  try {
    WriteIniSection(p, "Ports1", {{"A", "1"}});
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to write settings file " + p), std::string::npos)
        << e.what();
  }
  // The failed write must not create the missing folder.
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST_F(IniFile, PathIsNamedLikeTheExecutable) {
  const fs::path p = IniPathOf("vexsim");
  EXPECT_EQ(p.filename(), "vexsim.ini");
  EXPECT_EQ(p.parent_path().string(), ExeDir());
  // The name comes from the running test program, test_link.
  EXPECT_EQ(fs::path(OwnIniPath()).filename(), "test_link.ini");
}

}  // namespace
}  // namespace vex
