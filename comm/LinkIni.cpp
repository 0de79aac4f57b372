#include "comm/LinkIni.h"

#define SI_NO_CONVERSION   // the settings are plain UTF-8 text
#define SI_IMPLEMENTATION  // header-only use, no extra library
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/Basics.h"
#include "shell/Os.h"

namespace vex {

namespace fs = std::filesystem;

bool TIniKeyLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::string IniPathOf(const std::string& exeName) {
  return (fs::path(ExeDir()) / (fs::path(exeName).stem().string() + ".ini")).string();
}

std::string OwnIniPath() {
  const std::string exe = os::ExePath();
  return IniPathOf(exe.empty() ? std::string("vexsim") : fs::path(exe).filename().string());
}

namespace {

// Whole file into a string; false when it does not exist.
bool Slurp(const std::string& path, std::string& data) {
  std::error_code ec;
  if (!fs::exists(os::PathOf(path), ec)) return false;
  std::ifstream f(os::PathOf(path), std::ios::binary);
  if (!f) throw Exception("Unable to read settings file " + path);
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) throw Exception("Unable to read settings file " + path);
  data = ss.str();
  return true;
}

void Load(CSimpleIniA& ini, const std::string& data, const std::string& path) {
  if (ini.LoadData(data) < 0) throw Exception("Unable to read settings file " + path);
}

}  // namespace

bool ReadIniSection(const std::string& path, const std::string& section, TIniValues& out) {
  std::string data;
  if (!Slurp(path, data)) return false;
  CSimpleIniA ini;
  Load(ini, data, path);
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
  std::string data;
  if (Slurp(path, data)) Load(ini, data, path);
  for (const auto& [k, v] : values) ini.SetValue(section.c_str(), k.c_str(), v.c_str());
  std::string text;
  if (ini.Save(text) < 0) throw Exception("Unable to write settings file " + path);

  std::string err;
  if (!os::ReplaceFileWhole(path, text, err))
    throw Exception("Unable to write settings file " + path + ": " + err);
}

}  // namespace vex
