/*
 * Reads and writes INI configuration image files for one form name. A save first reads the file's
 * whole text. It then builds each section's new block in a scratch CSimpleIniA: the date, the
 * header, the editor fields and then the configurator's keys. Only when every block is built are
 * they spliced into the text, followed by one WriteFileAtomic call. Splicing removes every block
 * of the section, wherever it stands, and appends the new one at the end. Loading parses the file
 * with CSimpleIniA and reads the form's current section only.
 */
#include "config/EepFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "shell/Os.h"

namespace vex {

namespace fs = std::filesystem;

namespace {

// Lines of a text with their ends: [begin, end) without the line break, next = after it.
struct TLine {
  size_t begin, end, next;
};

// Empty text gives no lines, and a last line without a break ends at the text's end: "a\r\nb"
// gives {0,1,3} and {3,4,4}.
std::vector<TLine> SplitLines(const std::string& t) {
  std::vector<TLine> r;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t nl = t.find('\n', pos);
    const size_t next = nl == std::string::npos ? t.size() : nl + 1;
    size_t end = nl == std::string::npos ? t.size() : nl;
    if (end > pos && t[end - 1] == '\r') --end;
    r.push_back({pos, end, next});
    pos = next;
  }
  return r;
}

// Only spaces and tabs are trimmed, so other whitespace stays part of a name.
std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// A value on one line: a line break in a field's text would otherwise start new keys or
// sections in the file.
std::string OneLine(std::string v) {
  for (char& c : v)
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  return v;
}

// The name of a "[section]" line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Anything after the first ']' is ignored, so "[ Form ] ;note" names "Form". A '[' line without
  // ']' counts as an ordinary line.
  return Trim(t.substr(1, close - 1));
}

// Compares byte by byte, folding ASCII letter case through tolower; texts of different lengths
// never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool CommentOrBlank(std::string_view line) {
  const std::string_view t = Trim(line);
  return t.empty() || t.front() == ';' || t.front() == '#';
}

}  // namespace

bool TEepFile::ReadText(const std::string& file, std::string& text) { return ReadIniText(file, text); }

void TEepFile::Open(const std::string& file, CSimpleIniA& doc) const {
  std::string text;
  // A file ReadText cannot read leaves `doc` empty without an error; only text the parser refuses
  // raises.
  if (!ReadText(file, text)) return;
  if (doc.LoadData(text) < 0) throw Exception("Cannot read " + file);
}

std::string TEepFile::Splice(const std::string& whole, const std::string& section, const std::string& block,
                             const std::string& eol) {
  // The byte-order mark is cut off before scanning so that a header on the first line is
  // recognised, and it is put back in front of the result.
  const size_t bom = IniBomLength(whole);
  const std::string text = whole.substr(bom);
  std::string out;
  auto endsBlank = [&out] {  // out is empty or ends with an empty line
    const auto n = out.size();
    return n == 0 || out == "\n" || out == "\r\n" || (n >= 2 && out.compare(n - 2, 2, "\n\n") == 0) ||
           (n >= 3 && out.compare(n - 3, 3, "\n\r\n") == 0);
  };
  const std::vector<TLine> lines = SplitLines(text);
  // Lines outside the section are copied with their own line ends. The loop goes on after a
  // removed block, so every block of the section in the file is taken out.
  for (size_t i = 0; i < lines.size();) {
    const TLine& l = lines[i];
    const std::string_view line(text.data() + l.begin, l.end - l.begin);
    const auto name = SectionName(line);
    if (!name || !SameName(*name, section)) {
      out.append(text, l.begin, l.next - l.begin);
      ++i;
      continue;
    }
    // the section's block runs to the next section; comments and blank lines after its last
    // key belong to what follows and stay
    size_t j = i + 1, last = i;
    for (; j < lines.size(); ++j) {
      const std::string_view v(text.data() + lines[j].begin, lines[j].end - lines[j].begin);
      if (SectionName(v)) break;
      if (!CommentOrBlank(v)) last = j;
    }
    for (size_t k = last + 1; k < j; ++k) {
      // Example: removing A from "[A]\nx=1\n\n[B]\ny=2\n" drops "[A]\nx=1\n". The blank line is
      // skipped because out is still empty, "[B]\ny=2\n" is kept, and the end adds a separating
      // "\n" before the block.
      if (lines[k].end == lines[k].begin && endsBlank()) continue;  // no doubled separator
      out.append(text, lines[k].begin, lines[k].next - lines[k].begin);
    }
    i = j;
  }
  // a last line without its line break (a bare CR included) is completed, never left to run
  // into the block
  if (!out.empty() && out.back() == '\r')
    out += '\n';
  else if (!out.empty() && out.back() != '\n')
    out += eol;
  if (!endsBlank()) out += eol;  // a blank line between sections
  return whole.substr(0, bom) + out + block;
}

std::string TEepFile::Block(const std::string& section, TDateTime now, const TEepHeader& h,
                            const TEepKeys& fields, TIsaMaps1* isa, const std::string& eol) const {
  CSimpleIniA fresh;
  const char* s = section.c_str();
  fresh.SetValue(s, "SaveDateTime", FormatDateTime(cSaveDateFormat, now).c_str());
  fresh.SetValue(s, "ModelID", OneLine(h.ModelID).c_str());
  fresh.SetValue(s, "BootID", OneLine(h.BootID).c_str());
  fresh.SetValue(s, "Program", OneLine(h.Program).c_str());
  for (const auto& [k, v] : fields) fresh.SetValue(s, k.c_str(), OneLine(v).c_str());
  // SaveIni reads the option fields first and throws on a value out of range, which ends the save
  // here before anything has been written.
  if (isa) isa->SaveIni(section, fresh);
  CSimpleIniA::TNamesDepend keys;
  fresh.GetAllKeys(s, keys);
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  std::string b = "[" + section + "]" + eol;
  // Keys come out in the order they were set: the date and header keys, the editor fields, then
  // the configurator's keys.
  for (const auto& k : keys) b += std::string(k.pItem) + "=" + fresh.GetValue(s, k.pItem, "") + eol;
  return b;
}

void TEepFile::Save(const std::string& file, const std::vector<std::string>& sections, TDateTime now,
                    const TEepHeader& h, const TEepKeys& fields, TIsaMaps1* isa) const {
  std::string text;
  ReadText(file, text);
  // A file holding any CRLF gets CRLF in the new blocks; an empty or missing file gets "\n".
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> blocks;  // built first: a refused configurator leaves the file alone
  for (const std::string& s : sections) blocks.push_back(Block(s, now, h, fields, isa, eol));
  // Each splice works on the previous result and appends at the end, so SaveConfig leaves the
  // history block followed by the current one.
  for (size_t k = 0; k < sections.size(); ++k) text = Splice(text, sections[k], blocks[k], eol);
  WriteFileAtomic(file, text);
}

void TEepFile::SaveConfig(const std::string& file, const TEepHeader& h, const TEepKeys& fields,
                          TIsaMaps1* isa) {
  // One time stamp serves both the history section's name and its SaveDateTime value.
  const TDateTime now = Now();
  Save(file, {form_ + "." + FormatDateTime(cStampFormat, now), form_}, now, h, fields, isa);
}

void TEepFile::SaveConfig2(const std::string& file, const std::string& suffix, const TEepHeader& h,
                           const TEepKeys& fields, TIsaMaps1* isa) {
  Save(file, {form_ + suffix}, Now(), h, fields, isa);
}

std::vector<std::string> TEepFile::Sections(const std::string& file) {
  CSimpleIniA doc;
  // Open never uses the form name, so a nameless instance serves here; a missing file yields no
  // names.
  TEepFile("").Open(file, doc);
  CSimpleIniA::TNamesDepend names;
  doc.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> r;
  for (const auto& n : names) r.push_back(n.pItem);
  return r;
}

void TEepFile::RequireSection(const std::string& file, const std::string& form) {
  const std::vector<std::string> sections = Sections(file);
  auto same = [&form](const std::string& s) {
    return s.size() == form.size() && std::equal(s.begin(), s.end(), form.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  if (std::any_of(sections.begin(), sections.end(), same)) return;
  std::string all;
  for (const auto& x : sections) all += (all.empty() ? "" : ", ") + x;
  throw Exception(file + " holds no " + form + " section (sections: " + all + ")");
}

std::vector<std::string> TEepFile::LoadConfig(const std::string& file, const std::vector<std::string>& keys,
                                              TIsaMaps1* isa, std::vector<std::string>* missing) {
  std::error_code ec;
  // The error_code overload reports a failure instead of throwing, so a missing path and a
  // directory both end here with the same message.
  if (!fs::is_regular_file(file, ec)) throw Exception("Model File not Found, " + file);
  CSimpleIniA doc;
  Open(file, doc);
  // CSimpleIniA reports a negative size for a section it does not hold.
  const bool present = doc.GetSectionSize(form_.c_str()) >= 0;
  std::vector<std::string> values, lacking;
  for (const std::string& k : keys) {
    // A nullptr default tells an absent key apart from one with empty text.
    const char* v = doc.GetValue(form_.c_str(), k.c_str(), nullptr);
    values.push_back(v ? v : "");
    if (!v) lacking.push_back(k);
  }
  if (isa) {
    const std::vector<std::string> m = isa->LoadIni(form_, doc);
    lacking.insert(lacking.end(), m.begin(), m.end());
  }
  // When the section is absent, every key would be lacking, so none are reported.
  if (missing) *missing = present ? lacking : std::vector<std::string>{};
  return values;
}

}  // namespace vex
