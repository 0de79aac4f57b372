#include "comm/PortAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vex {

std::string PortGroup(const std::string& path) {
  struct stat st {};
  // the root group is never the advice: joining it would grant far more than the port
  if (::stat(path.c_str(), &st) == 0 && st.st_gid != 0 &&
      (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
    if (const group* g = ::getgrgid(st.st_gid); g && g->gr_name && *g->gr_name) return g->gr_name;
  return "dialout";
}

std::string PortPermissionHint(const std::string& path, int err) {
  if (err != EACCES && err != EPERM) return "";
  return "Permission denied: add the user to the '" + PortGroup(path) + "' group and log in again";
}

bool PortDenied(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return false;
  return ::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

}  // namespace vex
