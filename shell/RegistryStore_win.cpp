/*
 * Reads one integer setting from a key under HKEY_CURRENT_USER. The key is opened for reading, the
 * named value is queried into a 256-byte buffer and the key is closed again. A 4-byte DWORD, an
 * 8-byte QWORD or a decimal text value then becomes an int64_t. Any failure to open or query, and
 * any other type or size, gives nullopt.
 */
#include "shell/RegistryStore.h"

#include "shell/Os.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <cwctype>

namespace vex {

std::optional<int64_t> RegistrySettingsStore::ReadInt(const std::string& key, const std::string& name) const {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, os::Wide(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0;
  BYTE data[256];
  DWORD size = sizeof data;
  // A value longer than the 256-byte buffer makes the query fail, so it gives nullopt.
  const LONG r = RegQueryValueExW(k, os::Wide(name).c_str(), nullptr, &type, data, &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD && size == 4) {
    DWORD v;
    std::memcpy(&v, data, 4);
    return static_cast<int64_t>(v);
  }
  if (type == REG_QWORD && size == 8) {
    int64_t v;
    std::memcpy(&v, data, 8);
    return v;
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    // The stored text may or may not end in a NUL, so it is cut at the first one before parsing.
    text.resize(wcsnlen(text.c_str(), text.size()));
    int64_t v = 0;
    if (TryStrToInt(os::Utf8(text), v)) return v;
  }
  return std::nullopt;
}

}  // namespace vex
