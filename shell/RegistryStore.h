// The access-mode values in the Windows registry: the integer `name` under the current
// user's key (HKEY_CURRENT_USER\Software\Pelmora "Products", ...\Software\Zentaro "Service").
#pragma once

#ifdef _WIN32

#include "shell/Main.h"

namespace vex {

class RegistrySettingsStore : public ISettingsStore {
 public:
  // A DWORD or QWORD value, or a text holding a decimal integer; nullopt otherwise.
  std::optional<int64_t> ReadInt(const std::string& key, const std::string& name) const override;
};

}  // namespace vex

#endif
