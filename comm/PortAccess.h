// Serial ports this user may not open: the group that grants access and how to join it.
#pragma once

#include <string>

namespace vex {

// The group whose members may open the port at `path`: the device's group when it grants read
// and write, else "dialout" (the group of serial ports on Debian and its kin).
std::string PortGroup(const std::string& path);

// The advice for a port that failed to open with `err` (an errno value): for a lack of
// permission "Permission denied: add the user to the 'dialout' group and log in again", for any
// other failure "".
std::string PortPermissionHint(const std::string& path, int err);

// True when the port exists but this user may not open it for reading and writing.
bool PortDenied(const std::string& path);

}  // namespace vex
