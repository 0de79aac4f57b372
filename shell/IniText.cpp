/*
 * Guards the text of INI files on both sides of SimpleIni. ReadIniText reads a file whole and
 * refuses it when any line would be misread or dropped, and LoadIniDoc feeds the accepted text to
 * a CSimpleIniA. IniDocText checks every section name, key name and value for line breaks before
 * saving the document to a string. WriteFileAtomic clears leftover temporaries and hands that
 * string to os::ReplaceFileWhole. Every failure raises Exception with the caller's fail prefix
 * followed by the file name.
 */
#include "shell/IniText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/Basics.h"
#include "shell/Os.h"

namespace vex {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTempSuffix = ".XXXXXX";

// Hidden temporaries named like ours for `name` (".<name>.XXXXXX") in dir.
void RemoveStaleTemporaries(const fs::path& dir, const std::string& name) {
  const std::string prefix = "." + name + ".";
  // The exact length of a temporary name: the prefix plus the six placeholder characters of the
  // suffix without its dot; for "a.ini" the prefix ".a.ini." has 7 bytes, so len is 13.
  const size_t len = prefix.size() + std::strlen(kTempSuffix) - 1;
  std::error_code ec;
  // An error while opening or stepping the folder silently ends the walk, so a failed cleanup
  // never stops the save.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() != len || n.rfind(prefix, 0) != 0) continue;
    std::error_code e2;
    // Only regular files are removed; links and folders with a matching name are left in place.
    if (it->is_regular_file(e2) && !it->is_symlink(e2)) fs::remove(it->path(), e2);
  }
}

std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes after the lead byte; lead bytes 0x80 to 0xC1 and from
    // 0xF5 up get 9 and are refused.
    const size_t n = c < 0x80                ? 0
                     : c >= 0xC2 && c < 0xE0 ? 1
                     : (c & 0xF0) == 0xE0    ? 2
                     : c >= 0xF0 && c < 0xF5 ? 3
                                             : 9;
    // Refuses a sequence cut off by the end of the text: for n=2 at i=size-2, i+2 >= size fails
    // it, while for n=0 the bound size+1 is never reached.
    if (n == 9 || i + n >= s.size() + (n == 0)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Why the reader would misread or drop `line`, or "" for a line it reads as written.
std::string LineFault(std::string_view line) {
  if (line.find('\0') != std::string_view::npos) return "holds a NUL byte";
  if (!ValidUtf8(line)) return "is not UTF-8 text";
  // A CR just before the LF has already been cut by the caller, so any CR seen here lies inside
  // the line.
  if (line.find('\r') != std::string_view::npos) return "holds a lone carriage return";
  const std::string_view t = Trim(line);
  // Blank lines and comment lines are read as written.
  if (t.empty() || t.front() == ';' || t.front() == '#') return "";
  if (t.front() == '[') {
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return "begins a [section] name that is not closed by ]";
    const std::string_view rest = Trim(t.substr(close + 1));
    // A comment after the closing ] is accepted, other text is not: "[a] ;x" passes, "[a] x" is
    // refused.
    if (!rest.empty() && rest.front() != ';' && rest.front() != '#')
      return "holds text after its [section] name";
    return "";
  }
  // Only the key before the first = must be non-empty; the value may be empty or hold further =
  // signs.
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return "is neither a [section] nor a key=value line";
  if (Trim(t.substr(0, eq)).empty()) return "has no key before =";
  return "";
}

}  // namespace

void WriteFileAtomic(const std::string& file, const std::string& data, const std::string& fail) {
  const fs::path target = os::PathOf(file);
  // Temporaries are looked for beside the target; a bare file name means the current folder.
  RemoveStaleTemporaries(target.has_parent_path() ? target.parent_path() : fs::path("."),
                         target.filename().string());
  std::string err;
  if (!os::ReplaceFileWhole(file, data, err)) throw Exception(fail + file + ": " + err);
}

// rfind at position 0 only tests for a prefix.
size_t IniBomLength(std::string_view text) { return text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0; }

bool ReadIniText(const std::string& file, std::string& text, const std::string& fail) {
  std::error_code ec;
  const fs::path path = os::PathOf(file);
  // A missing file, or one whose existence cannot be checked, reads as new and leaves text
  // untouched.
  if (!fs::exists(path, ec)) return false;  // a new file
  if (fs::is_directory(path, ec)) throw Exception(fail + file + ": it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception(fail + file + ": " + std::strerror(errno));
  std::ostringstream all;
  all << in.rdbuf();
  // bad() catches a read error partway through; an empty file reads as empty text and is accepted.
  if (in.bad()) throw Exception(fail + file + ": " + std::strerror(errno));
  text = all.str();
  // Only a file understood line by line is used: anything the reader would drop would be lost
  // from the file at the next save, or read under another section.
  size_t n = 0, pos = IniBomLength(text);
  while (pos < text.size()) {
    ++n;
    const size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // A CR right before the LF belongs to the line ending, so CRLF files pass and any other CR
    // reaches LineFault.
    if (end > pos && text[end - 1] == '\r') --end;
    const std::string why = LineFault(std::string_view(text).substr(pos, end - pos));
    if (!why.empty())
      throw Exception(fail + file + ": line " + std::to_string(n) + " " + why +
                      "; the file is left unchanged");
    // A last line without LF moves pos to the end; a trailing LF adds no empty line to check.
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  return true;
}

bool LoadIniDoc(const std::string& file, CSimpleIniA& doc, const std::string& fail) {
  std::string text;
  if (!ReadIniText(file, text, fail)) return false;
  // A negative SimpleIni result means a failed load, reported with only the prefix and file name.
  if (doc.LoadData(text) < 0) throw Exception(fail + file);
  return true;
}

void CheckIniValue(const std::string& file, std::string_view key, std::string_view value,
                   const std::string& fail) {
  // The three-byte view puts the NUL into the set; a plain literal would end before it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw Exception(fail + file + ": the value of " + std::string(key) + " holds a line break");
}

std::string IniDocText(CSimpleIniA& doc, const std::string& file, const std::string& fail) {
  CSimpleIniA::TNamesDepend sections;
  doc.GetAllSections(sections);
  for (const auto& s : sections) {
    // Section and key names are checked under a fixed label, since a line break in a name would
    // break the file as surely as one in a value.
    CheckIniValue(file, "a section name", s.pItem, fail);
    CSimpleIniA::TNamesDepend keys;
    doc.GetAllKeys(s.pItem, keys);
    for (const auto& k : keys) {
      CheckIniValue(file, "a key name", k.pItem, fail);
      CSimpleIniA::TNamesDepend values;
      doc.GetAllValues(s.pItem, k.pItem, values);
      // Every value of a key is checked, which covers keys that appear more than once.
      for (const auto& v : values) CheckIniValue(file, k.pItem, v.pItem, fail);
    }
  }
  std::string text;
  // Writes key=value with no spaces around the equals sign.
  doc.SetSpaces(false);
  if (doc.Save(text) < 0) throw Exception(fail + file);
  return text;
}

}  // namespace vex
