// Windows grants a COM port to whoever opens it first: there is no group to join, so no advice.
#include "comm/PortAccess.h"

namespace vex {

std::string PortGroup(const std::string&) { return ""; }

std::string PortPermissionHint(const std::string&, int) { return ""; }

bool PortDenied(const std::string&) { return false; }

}  // namespace vex
