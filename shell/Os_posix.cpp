/*
 * Implements the operating-system functions of the core with POSIX calls, each standing alone with
 * no shared state. The executable path comes from the /proc/self/exe link. Whole-file reads go
 * through one descriptor that is checked to be a regular file. Replacement writes a hidden
 * temporary file beside the target, syncs it and renames it over the target. Local time combines
 * clock_gettime with localtime_r.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shell/Os.h"

namespace vex::os {

std::string ExePath() {
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Yields an empty string wherever the link cannot be read, for example on a system without
  // /proc.
  return ec ? std::string() : p.string();
}

bool ReadFileWhole(const std::string& path, std::string& data, std::string& err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = std::strerror(errno);
    return false;
  }
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Folders get the EISDIR text; pipes, devices and sockets get a fixed text.
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    ::close(fd);
    return false;
  }
  // The size is only a hint: the loop reads until read returns 0, so a file that changes size
  // meanwhile still gives all that was read.
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  data = std::move(out);
  return true;
}

bool ReplaceFileWhole(const std::string& path, const std::string& data, std::string& err) {
  const std::filesystem::path target(path);
  const std::filesystem::path dir =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // mkstemp creates the file with mode 0600, so without fchmod the replacement would lose the old
  // file's permission bits, setuid, setgid and sticky included.
  mode_t mode = 0644;  // a replaced file keeps its permissions
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  // For "cfg/a.ini" this gives "cfg/.a.ini.XXXXXX": the same folder keeps the rename on one file
  // system, where it is atomic.
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    err = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin forever.
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // Saves the first failing errno before close and rename can overwrite it.
  int e = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    // Falls back to EIO when no errno was set, as after a zero-byte write.
    err = std::strerror(e != 0 ? e : EIO);
    return false;
  }
  // the rename itself reaches the disk with the folder
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or synced is ignored: the file is already replaced.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

DateTimeParts LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  // tm_year counts from 1900 and tm_mon from 0; milliseconds are cut from nanoseconds, so
  // 123456789 ns gives 123.
  return {lt.tm_year + 1900,
          lt.tm_mon + 1,
          lt.tm_mday,
          lt.tm_hour,
          lt.tm_min,
          lt.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

bool IsTerminal(int stream) { return ::isatty(stream) == 1; }

}  // namespace vex::os
