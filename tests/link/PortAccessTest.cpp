#include "comm/PortAccess.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/CliRun.h"

namespace vex {
namespace {

namespace fs = std::filesystem;

class PortAccess : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("vex_portaccess_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string File(const char* name, mode_t mode, gid_t gid) {
    const fs::path p = dir / name;
    std::ofstream(p) << "";
    EXPECT_EQ(::chown(p.c_str(), static_cast<uid_t>(-1), gid), 0);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p.string();
  }
};

// A group other than root's that this process may give its files: uucp as root, else its own.
gid_t OtherGroup() {
  if (::geteuid() == 0)
    if (const group* g = ::getgrnam("uucp")) return g->gr_gid;
  return ::getegid();
}

TEST_F(PortAccess, AdviceNamesTheGroupThatGrantsThePort) {
  const gid_t other = OtherGroup();
  const group* g = ::getgrgid(other);
  ASSERT_NE(g, nullptr);
  const std::string otherName = g->gr_name;
  const struct {
    const char* name;
    mode_t mode;
    gid_t gid;
    int err;
    std::string group;  // "" no advice
  } cases[] = {
      {"rw-group", 0660, other, EACCES, otherName},
      {"rw-group-eperm", 0660, other, EPERM, otherName},
      {"read-only-group", 0640, other, EACCES, "dialout"},  // the group cannot grant the port
      {"no-group", 0600, other, EACCES, "dialout"},
      {"busy", 0660, other, EBUSY, ""},  // not a matter of permission
      {"missing-device", 0660, other, ENOENT, ""},
  };
  for (const auto& c : cases) {
    const std::string path = File(c.name, c.mode, c.gid);
    const std::string hint = PortPermissionHint(path, c.err);
    if (c.group.empty())
      EXPECT_EQ(hint, "") << c.name;
    else
      EXPECT_EQ(hint, "Permission denied: add the user to the '" + c.group + "' group and log in again")
          << c.name;
  }
  // a port that is not there: the usual group
  EXPECT_EQ(PortGroup((dir / "gone").string()), "dialout");
  EXPECT_FALSE(PortDenied((dir / "gone").string()));
}

// The root group is never the advice, even where it could open the port.
TEST_F(PortAccess, RootGroupIsNotAdvised) {
  if (::geteuid() != 0) GTEST_SKIP() << "files can be given to the root group only as root";
  EXPECT_EQ(PortGroup(File("root-group", 0660, 0)), "dialout");
}

// An ordinary user opening a serial port of the dialout group sees the advice on stderr.
TEST_F(PortAccess, VexcliTellsAnOrdinaryUserHowToGainThePort) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node and to drop to another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const group* dialout = ::getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  fs::permissions(dir, fs::perms::all);  // nobody may reach the node
  const fs::path node = dir / "ttyX";
  ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0660, makedev(1, 3)), 0) << std::strerror(errno);
  ASSERT_EQ(::chown(node.c_str(), 0, dialout->gr_gid), 0);
  EXPECT_FALSE(PortDenied(node.string()));  // root may open it
  const auto r =
      testing_cli::Vexcli("identify --port " + node.string() + " --ini " + (dir / "none.ini").string(), true,
                          "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ");
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("[Error=13]. Permission denied: add the user to the 'dialout' group and log in again"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vex
