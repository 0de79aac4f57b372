// Whole-file reads and atomic replacement through the operating-system seam, with names
// outside ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "shell/Os.h"

namespace vex {
namespace {

namespace fs = std::filesystem;

// A path from UTF-8 text (fs::path of a narrow string is not UTF-8 everywhere).
fs::path U8(const std::string& s) { return os::PathOf(s); }
std::string Text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

class OsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vex_os_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string In(const std::string& name) const { return Text(dir_ / U8(name)); }
  size_t Entries() const {
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir_); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  fs::path dir_;
};

TEST_F(OsFiles, ReplacesWholeAndReadsBack) {
  // plain, non-ASCII (Latin, Greek, CJK) and a name with spaces; CR LF kept as written
  const char* names[] = {"vexsim.ini", "Zürich Überwachung.ini", "Σταθμός.eep", "配置.ini", "a b.txt"};
  for (const char* name : names) {
    const std::string path = In(name);
    std::string err, back;
    ASSERT_TRUE(os::ReplaceFileWhole(path, "first\r\n", err)) << name << ": " << err;
    ASSERT_TRUE(os::ReplaceFileWhole(path, std::string("[Ports1]\r\nComboBox1=COM5\r\n\0x", 28), err))
        << name;
    ASSERT_TRUE(os::ReadFileWhole(path, back, err)) << name << ": " << err;
    EXPECT_EQ(back, std::string("[Ports1]\r\nComboBox1=COM5\r\n\0x", 28)) << name;
    EXPECT_TRUE(fs::exists(U8(path))) << name << " is stored under its own name";
  }
  EXPECT_EQ(Entries(), std::size(names)) << "no temporary file is left";
}

TEST_F(OsFiles, EmptyAndLargeContents) {
  const std::string path = In("big.bin");
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  for (const std::string& data : {std::string(), big}) {
    std::string err, back = "stale";
    ASSERT_TRUE(os::ReplaceFileWhole(path, data, err)) << err;
    ASSERT_TRUE(os::ReadFileWhole(path, back, err)) << err;
    EXPECT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data);
  }
}

TEST_F(OsFiles, FailuresChangeNothing) {
  const std::string keep = In("keep.ini");
  std::string err, back;
  ASSERT_TRUE(os::ReplaceFileWhole(keep, "old", err));

  // into a folder that does not exist: refused, with a reason
  err.clear();
  EXPECT_FALSE(os::ReplaceFileWhole(In("missing/x.ini"), "new", err));
  EXPECT_FALSE(err.empty());

  // over a folder: refused, the folder stays
  fs::create_directories(dir_ / "sub");
  fs::create_directories(dir_ / "sub" / "inner");
  err.clear();
  EXPECT_FALSE(os::ReplaceFileWhole(Text(dir_ / "sub"), "new", err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "sub" / "inner"));

  // reads: a missing file and a folder are refused, and the output is left alone
  back = "untouched";
  EXPECT_FALSE(os::ReadFileWhole(In("nothing.ini"), back, err));
  EXPECT_FALSE(os::ReadFileWhole(Text(dir_ / "sub"), back, err));
  EXPECT_EQ(back, "untouched");

  ASSERT_TRUE(os::ReadFileWhole(keep, back, err));
  EXPECT_EQ(back, "old");
  EXPECT_EQ(Entries(), 2u) << "only keep.ini and sub: no temporary file left by the failures";
}

TEST(OsProcess, ExecutablePathIsThisProgram) {
  const std::string exe = os::ExePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(fs::is_regular_file(U8(exe))) << exe;
  EXPECT_NE(fs::path(U8(exe)).filename().string().find("test_shell"), std::string::npos) << exe;
}

}  // namespace
}  // namespace vex
