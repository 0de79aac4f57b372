// Operating-system seam of the core: the running executable, whole-file reads and atomic
// replacement, local time, terminals and (on Windows) UTF-8 <-> UTF-16 names. One
// implementation per system (Os_posix.cpp, Os_win.cpp).
#pragma once

#include <filesystem>
#include <string>

#include "shell/Basics.h"

namespace vex::os {

// A file system path from UTF-8 text (a plain string would be read in the ANSI code page
// on Windows).
inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Full path of the running executable (UTF-8); empty when the system cannot tell.
std::string ExePath();

// Reads a regular file whole. False with the system's reason in `err` when it cannot be
// opened, is not a regular file or a read fails (nothing partial is returned).
bool ReadFileWhole(const std::string& path, std::string& data, std::string& err);

// Replaces `path` by a file holding exactly `data`: written to a temporary file of the same
// folder, flushed to the disk, then moved over the old one in one step, so that a reader
// sees the old file or the new one, never a part. False with the system's reason in `err`;
// the old file is then untouched and no temporary file is left.
bool ReplaceFileWhole(const std::string& path, const std::string& data, std::string& err);

// The local wall-clock time now.
DateTimeParts LocalNow();

// True when the standard stream (1 stdout, 2 stderr, 0 stdin) is a terminal or console.
bool IsTerminal(int stream);

#ifdef _WIN32
// UTF-8 to UTF-16 and back (file and device names, registry texts).
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
#endif

}  // namespace vex::os
