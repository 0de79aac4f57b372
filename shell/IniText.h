// The text layer under every INI file of the program (configuration images, link settings, the
// production log, the rack tools' settings): a file is read whole and only when every line is
// one the reader understands, a value is always one line, and a file is replaced whole and
// atomically, keeping its permissions.
#pragma once

#ifndef SI_NO_CONVERSION
#define SI_NO_CONVERSION  // plain UTF-8 text
#endif
#ifndef SI_IMPLEMENTATION
#define SI_IMPLEMENTATION  // header-only use
#endif
#include <SimpleIni.h>

#include <string>
#include <string_view>

namespace vex {

// Writes `data` to `file` through a temporary file in the same folder and a rename, so a crash
// at any point leaves either the old file or the new one. The replaced file's permissions are
// kept (a new file gets 0644); hidden temporaries left by an earlier interrupted save of the
// same file are removed. Failure raises "<fail><file>: <reason>".
void WriteFileAtomic(const std::string& file, const std::string& data,
                     const std::string& fail = "Cannot write ");

// The whole text of an INI file; false when it does not exist. A file that cannot be read
// whole is refused with "<fail><file>: line N ..." naming the first line the reader would
// misread or drop: a NUL byte, text that is not UTF-8, a carriage return inside a line, a
// "[" line that is not a closed section name, a line that is neither a section, a key=value
// pair nor a comment. A leading UTF-8 byte-order mark is allowed and left in `text`.
bool ReadIniText(const std::string& file, std::string& text, const std::string& fail = "Cannot read ");

// Loads a document from a file through ReadIniText; false when the file does not exist.
bool LoadIniDoc(const std::string& file, CSimpleIniA& doc, const std::string& fail = "Cannot read ");

// Length of a leading UTF-8 byte-order mark of text (0 or 3).
size_t IniBomLength(std::string_view text);

// Raises "<fail><file>: the value of <key> holds a line break" when value holds CR, LF or NUL:
// written raw, it would start keys or sections of its own in the file.
void CheckIniValue(const std::string& file, std::string_view key, std::string_view value,
                   const std::string& fail = "Cannot write ");

// The document's text with every name and value checked by CheckIniValue first, written as
// key=value like the image files and the Windows INI convention.
std::string IniDocText(CSimpleIniA& doc, const std::string& file, const std::string& fail = "Cannot write ");

}  // namespace vex
