/*
 * Reads one section of an INI document into a case-insensitive map, and writes one back by loading
 * the whole document, setting the given keys and replacing the file. IniPathOf and OwnIniPath name
 * the file from the executable's stem in the program's settings folder. The write checks each
 * value before setting it and creates only that settings folder when it is missing.
 */
#include "comm/LinkIni.h"

#define SI_NO_CONVERSION   // the settings are plain UTF-8 text
#define SI_IMPLEMENTATION  // header-only use, no extra library
#include <SimpleIni.h>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shell/Basics.h"
#include "shell/Folders.h"
#include "shell/IniText.h"
#include "shell/Os.h"

namespace vex {

namespace fs = std::filesystem;

bool TIniKeyLess::operator()(const std::string& a, const std::string& b) const {
  // Compares bytes after tolower, so "Port" and "PORT" are neither less than the other and name
  // one map key; the unsigned char cast keeps bytes above 127 valid for tolower.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::string IniPathOf(const std::string& exeName) {
  return (fs::path(ProgramFolders().Config) / (fs::path(exeName).stem().string() + ".ini")).string();
}

std::string OwnIniPath() {
  const std::string exe = os::ExePath();
  // With no executable path known, the file is named after "vexsim", giving vexsim.ini.
  return IniPathOf(exe.empty() ? std::string("vexsim") : fs::path(exe).filename().string());
}

namespace {

constexpr const char* kReadFail = "Unable to read settings file ";
constexpr const char* kWriteFail = "Unable to write settings file ";

}  // namespace

bool ReadIniSection(const std::string& path, const std::string& section, TIniValues& out) {
  CSimpleIniA ini;
  if (!LoadIniDoc(path, ini, kReadFail)) return false;
  CSimpleIniA::TNamesDepend keys;
  ini.GetAllKeys(section.c_str(), keys);
  for (const auto& k : keys) {
    const char* v = ini.GetValue(section.c_str(), k.pItem, "");
    out[k.pItem] = v ? v : "";
  }
  return true;
}

void WriteIniSection(const std::string& path, const std::string& section,
                     const std::vector<std::pair<std::string, std::string>>& values) {
  CSimpleIniA ini;
  // The load's result is not checked: the keys are set on whatever document was loaded, and that
  // whole document is written back.
  LoadIniDoc(path, ini, kReadFail);
  for (const auto& [k, v] : values) {
    CheckIniValue(path, k, v, kWriteFail);
    ini.SetValue(section.c_str(), k.c_str(), v.c_str());
  }
  // the program's own settings folder (a user's folder of an installed program) is made at the
  // first save; a missing folder of any other path is refused by the write
  const fs::path target(path);
  // A bare file name such as "a.ini" has no parent, so its folder is taken as ".".
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  if (dir == fs::path(ProgramFolders().Config) && !fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) throw Exception("Unable to create folder " + dir.string() + ": " + ec.message());
  }
  WriteFileAtomic(path, IniDocText(ini, path, kWriteFail), kWriteFail);
}

}  // namespace vex
