/*
 * Decides where the settings and data folders live. FoldersFor checks VEXSIM_HOME first, then
 * whether the executable sits below /usr or /opt, and otherwise uses the executable's own folder.
 * Every read of the environment goes through a TEnvLookup, so the decision can run on a map as
 * well as on the process environment; ProgramFolders binds it to getenv. Each path is lexically
 * normalised and stripped of trailing slashes, and nothing is created on disk.
 */
#include "shell/Folders.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>

#include "shell/Basics.h"

namespace vex {

namespace fs = std::filesystem;

namespace {

constexpr const char* cAppFolder = "vexsim";

std::string Value(const TEnvLookup& env, const char* name) {
  const char* v = env ? env(name) : nullptr;
  return v ? std::string(v) : std::string();
}

// The user's home folder: HOME, else the account's entry.
std::string HomeOf(const TEnvLookup& env) {
  std::string home = Value(env, "HOME");
  if (!home.empty()) return home;
#ifndef _WIN32
  // POSIX only: an empty HOME falls back to the password entry of the real user id, and an empty
  // pw_dir counts as no home at all.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
#endif
  throw Exception("No home folder for the settings: set HOME or VEXSIM_HOME");
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are ignored, as
// the base-directory rules say), else `fallback` below the home folder.
std::string XdgBase(const TEnvLookup& env, const char* name, const char* fallback) {
  const std::string v = Value(env, name);
  // A relative value is ignored, so XDG_CONFIG_HOME=cfg gives $HOME/.config, not cfg.
  if (!v.empty() && fs::path(v).is_absolute()) return v;
  return (fs::path(HomeOf(env)) / fallback).string();
}

std::string Clean(const fs::path& p) {
  // lexically_normal keeps the trailing separator of "/a/b/", so the loop below removes it; the
  // size check keeps a lone "/" intact.
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

bool IsInstalledFolder(const std::string& exeDir) {
  const fs::path p = fs::path(exeDir).lexically_normal();
  auto it = p.begin();
  // An absolute POSIX path starts with the root component "/", so a relative folder such as
  // "usr/bin" never counts as installed.
  if (it == p.end() || *it != "/") return false;
  ++it;
  // Only the second component is tested: "/usr/local/bin" and "/opt/x" qualify, "/home/u/usr" does
  // not.
  return it != p.end() && (*it == "usr" || *it == "opt");
}

TFolders FoldersFor(const std::string& exeDir, const TEnvLookup& env) {
  TFolders f;
  const std::string home = Value(env, "VEXSIM_HOME");
  if (!home.empty()) {
    f.Why = TFolders::Kind::Home;
    // fs::absolute resolves a relative VEXSIM_HOME against the current folder, and Config and Data
    // share that one folder.
    f.Config = f.Data = Clean(fs::absolute(home));
  } else if (IsInstalledFolder(exeDir)) {
    f.Why = TFolders::Kind::Installed;
    f.Config = Clean(fs::path(XdgBase(env, "XDG_CONFIG_HOME", ".config")) / cAppFolder);
    f.Data = Clean(fs::path(XdgBase(env, "XDG_DATA_HOME", ".local/share")) / cAppFolder);
  } else {
    // Why keeps its default BesideProgram here.
    f.Config = f.Data = Clean(exeDir);
  }
  return f;
}

TFolders ProgramFolders() {
  return FoldersFor(ExeDir(), [](const char* n) { return std::getenv(n); });
}

std::string FoldersReason(const TFolders& f) {
  switch (f.Why) {
    case TFolders::Kind::Home:
      return "VEXSIM_HOME is set";
    case TFolders::Kind::Installed:
      return "the program is installed below /usr or /opt";
    case TFolders::Kind::BesideProgram:
      break;
  }
  // Reached for BesideProgram and for any value outside the enum.
  return "the program runs from its own folder (build folder or unpacked archive)";
}

}  // namespace vex
