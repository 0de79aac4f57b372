// The access-mode values read from the current user's registry keys (Windows only).
#ifdef _WIN32

#include <gtest/gtest.h>

#include "shell/Os.h"
#include "shell/RegistryStore.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vex {
namespace {

// A scratch key under HKEY_CURRENT_USER\Software, removed at the end.
class RegistryKey : public ::testing::Test {
 protected:
  // The scratch key path; Set creates it on demand and TearDown deletes its whole tree, so each
  // test starts without leftover values.
  const std::string key = "Software\\VexTestAccessModes";
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, os::Wide(key).c_str()); }
  // Writes one value of any registry type; the ASSERT only returns from this helper, so a failed
  // create skips the write but the test goes on.
  void Set(const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, os::Wide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(k, os::Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  void SetText(const std::string& name, const std::wstring& text) {
    // The byte size counts the terminating null, which REG_SZ data is stored with.
    Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
};

TEST_F(RegistryKey, ReadsIntegersOfEveryForm) {
  const DWORD dword = 40713;
  const int64_t qword = 40713;
  // A different number under its own name checks that each name's own value is read, not one
  // shared result.
  const DWORD other = 40712;
  const unsigned char bin[4] = {0x09, 0x9F, 0, 0};
  Set("Dword", REG_DWORD, &dword, sizeof dword);
  Set("Qword", REG_QWORD, &qword, sizeof qword);
  Set("Other", REG_DWORD, &other, sizeof other);
  Set("Binary", REG_BINARY, bin, sizeof bin);
  SetText("Text", L"40713");
  SetText("Words", L"forty");
  const RegistrySettingsStore store;
  struct Case {
    const char* name;
    std::optional<int64_t> want;
  } cases[] = {{"Dword", 40713},        {"Qword", 40713},         {"Other", 40712},         {"Text", 40713},
               {"Words", std::nullopt}, {"Binary", std::nullopt}, {"Missing", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(store.ReadInt(key, c.name), c.want) << c.name;
  // Appending to the path names a key that was never created, so the read must fail quietly rather
  // than throw.
  EXPECT_EQ(store.ReadInt(key + "Absent", "Dword"), std::nullopt) << "a key that does not exist";
}

}  // namespace
}  // namespace vex

#endif
