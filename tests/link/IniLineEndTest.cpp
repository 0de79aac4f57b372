// The settings file as the system's INI convention writes it, under names outside ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "comm/LinkIni.h"
#include "shell/Os.h"

namespace vex {
namespace {

namespace fs = std::filesystem;

// Turns a UTF-8 name into a filesystem path through os::PathOf.
fs::path U8(const std::string& s) { return os::PathOf(s); }
// Back to UTF-8 bytes in a std::string, the form the settings functions take.
std::string Text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

#ifdef _WIN32
constexpr const char* kEol = "\r\n";
#else
constexpr const char* kEol = "\n";
#endif

TEST(IniLineEnds, WrittenAsTheSystemWritesThemAndReadEitherWay) {
  // A random suffix keeps separate runs out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vex_ini_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  for (const char* name : {"vexsim.ini", "Prüfstand vexsim.ini", "設定.ini"}) {
    const std::string path = Text(dir / U8(name));
    WriteIniSection(path, "Ports1", {{"ComboBox1", "COM5"}, {"ComboBox2", "9"}});
    std::string bytes, err;
    ASSERT_TRUE(os::ReadFileWhole(path, bytes, err)) << name << ": " << err;
    EXPECT_NE(bytes.find(std::string("[Ports1]") + kEol), std::string::npos) << name << ": " << bytes;
    EXPECT_NE(bytes.find(std::string("ComboBox1=COM5") + kEol), std::string::npos) << name << ": " << bytes;
    // Counts all newlines and those preceded by '\r': on Windows the counts must match, elsewhere
    // no "\r\n" may appear.
    const size_t lf = std::count(bytes.begin(), bytes.end(), '\n');
    const size_t crlf = [&] {
      size_t n = 0;
      for (size_t i = 1; i < bytes.size(); ++i) n += bytes[i] == '\n' && bytes[i - 1] == '\r';
      return n;
    }();
    EXPECT_EQ(crlf, std::string(kEol) == "\r\n" ? lf : 0u) << name << ": every line ends alike";

    // a file from the other system reads the same
    const std::string other = "[Ports1]\r\nComboBox1=COM7\r\n[Other]\nKey=1\n";
    // CRLF lines in one section and LF lines in another; reading Ports1 must still give COM7
    // without a trailing '\r'.
    ASSERT_TRUE(os::ReplaceFileWhole(path, other, err)) << err;
    TIniValues v;
    ASSERT_TRUE(ReadIniSection(path, "Ports1", v)) << name;
    EXPECT_EQ(v["ComboBox1"], "COM7") << name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vex
