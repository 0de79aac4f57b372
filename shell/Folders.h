// Where the program keeps its settings and its data folders.
//
// A program run from a build folder or an unpacked archive keeps everything beside its executable.
// An installed program (executable below /usr or /opt, where users cannot write) keeps its
// settings files in $XDG_CONFIG_HOME/vexsim and its data folders in $XDG_DATA_HOME/vexsim, with
// the same names and layout. VEXSIM_HOME=DIR puts both in DIR for either kind.
#pragma once

#include <functional>
#include <string>

namespace vex {

struct TFolders {
  enum class Kind { BesideProgram, Installed, Home };
  Kind Why = Kind::BesideProgram;
  std::string Config;  // settings files (vexsim.ini, VexConfg.Ini)
  std::string Data;    // data folders (Vex324/Config, Brix3/..., production logs, backups)
};

// A variable of the environment; null when it is not set.
using TEnvLookup = std::function<const char*(const char* name)>;

// The decision itself: `exeDir` is the folder of the executable, `env` gives VEXSIM_HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME and HOME. Raises when an installed program has no home folder.
TFolders FoldersFor(const std::string& exeDir, const TEnvLookup& env);

// True for an executable folder below /usr or /opt.
bool IsInstalledFolder(const std::string& exeDir);

// The folders of the running program (its executable and environment); nothing is created.
TFolders ProgramFolders();

// One line saying why the folders are where they are ("installed below /usr or /opt", ...).
std::string FoldersReason(const TFolders& f);

}  // namespace vex
