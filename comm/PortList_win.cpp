// Serial port discovery on Windows: the system's list of serial ports and the COM port
// arbiter's list in the registry.
#include "comm/PortList.h"
#include "shell/Os.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vex {

namespace {

// The string values of a key under HKEY_LOCAL_MACHINE, by value name; nullopt when the key
// does not open.
std::optional<std::map<std::string, std::string>> ReadValues(const wchar_t* path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::map<std::string, std::string> values;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLen = 512, type = 0, size = 0;
    BYTE data[2048];
    size = sizeof data;
    const LONG r = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) continue;  // a value too long for a port entry
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) continue;
    std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    text.resize(wcsnlen(text.c_str(), text.size()));
    values[os::Utf8(std::wstring(name, nameLen))] = os::Utf8(text);
  }
  RegCloseKey(key);
  return values;
}

}  // namespace

std::vector<std::string> ListUsbSerialPorts(const TPortRoots&) {
  const auto serial = ReadValues(L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
  if (!serial) return {};
  std::vector<std::string> ports;
  for (const auto& [name, port] : *serial) ports.push_back(port);
  return SelectRegistryPorts(ports,
                             ReadValues(L"SYSTEM\\CurrentControlSet\\Control\\COM Name Arbiter\\Devices"));
}

std::vector<std::string> FallbackPorts(const TPortRoots&) {
  std::vector<std::string> r;
  for (int i = 1; i <= 16; ++i) r.push_back("COM" + std::to_string(i));
  return r;
}

// The driver's latency timer is not exposed on this system.
int UsbLatencyTimer(const std::string&, const TPortRoots&) { return -1; }

std::string LatencyNote(const std::string& devicePath, int ms, const TPortRoots&) {
  return "USB latency timer of " + devicePath + " is " + std::to_string(ms) +
         " ms, every reply waits for it; lower it in the adapter's advanced port settings";
}

}  // namespace vex
