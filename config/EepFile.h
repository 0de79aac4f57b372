// Configuration image files (".eep" device backups, ".eem" model files): INI text with one
// history section "<form name>.yyyymmddhhnnss" per save and the current section "<form name>".
// The file is read whole, changed in memory and written back whole and atomically. Sections
// other than the ones a save writes are carried through as the original text (order, comments,
// duplicate keys, line ends), and the saved sections use the file's line ends. Loading reads
// only the current section.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/IsaMaps.h"
#include "shell/Basics.h"
#include "shell/IniText.h"

namespace vex {

// Key/value pairs of an editor's fields in the order written ("LabeledEdit1", ...).
using TEepKeys = std::vector<std::pair<std::string, std::string>>;

// What a save records about the program and the device; written, never read back.
struct TEepHeader {
  std::string ModelID;  // application identifier text of the connected device
  std::string BootID;   // boot identifier text
  std::string Program;  // the program's caption and version
};

class TEepFile {
 public:
  using Clock = std::function<TDateTime()>;
  explicit TEepFile(std::string formName, Clock now = NowLocal)
      : Now(std::move(now)), form_(std::move(formName)) {}

  const std::string& FormName() const { return form_; }

  // History section and current section with the same content, written in one replacement of
  // the file (an interrupted save leaves the old file or the new one whole). `isa` may be null
  // (models without alarm sequences). A configurator validation error stops the save before the
  // file is touched. A line break in a value is written as a space.
  void SaveConfig(const std::string& file, const TEepHeader& h, const TEepKeys& fields, TIsaMaps1* isa);
  // One section named form name + suffix.
  void SaveConfig2(const std::string& file, const std::string& suffix, const TEepHeader& h,
                   const TEepKeys& fields, TIsaMaps1* isa);
  // The current section: the values of `keys` (missing keys give empty text), then the
  // configurator's keys. Raises "Model File not Found, <file>" for a missing file; a value the
  // configurator refuses raises before the configurator changes. `missing` receives the keys
  // of the section that were missing (none when the file has no such section at all).
  std::vector<std::string> LoadConfig(const std::string& file, const std::vector<std::string>& keys,
                                      TIsaMaps1* isa, std::vector<std::string>* missing = nullptr);

  // Section names of a file in their order (a missing file has none).
  static std::vector<std::string> Sections(const std::string& file);
  // Refuses a file without the section `form` (found in any letter case, as the loader finds
  // it): "<file> holds no <form> section (sections: ...)".
  static void RequireSection(const std::string& file, const std::string& form);

  Clock Now;

  static constexpr const char* cStampFormat = "yyyymmddhhnnss";
  static constexpr const char* cSaveDateFormat = "yyyy-mm-dd hh:nn:ss";

 private:
  std::string form_;
  void Open(const std::string& file, CSimpleIniA& doc) const;
  std::string Block(const std::string& section, TDateTime now, const TEepHeader& h, const TEepKeys& fields,
                    TIsaMaps1* isa, const std::string& eol) const;
  void Save(const std::string& file, const std::vector<std::string>& sections, TDateTime now,
            const TEepHeader& h, const TEepKeys& fields, TIsaMaps1* isa) const;

 public:
  // The whole text of a file (false when it does not exist); see ReadIniText.
  static bool ReadText(const std::string& file, std::string& text);
  // `text` with every block of `section` (case-insensitive, as the reader matches) taken out
  // and `block` appended; all other text stays byte for byte, except that blank lines left
  // doubled by a removed block are dropped so that repeated saves keep the layout. A leading
  // byte-order mark stays in front.
  static std::string Splice(const std::string& text, const std::string& section, const std::string& block,
                            const std::string& eol);
};

}  // namespace vex
