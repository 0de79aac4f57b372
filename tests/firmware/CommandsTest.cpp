// vexcli hex / mot, run as a user would (skipped when vexcli has not been built).
#include <sys/wait.h>

#include "tests/firmware/FwTestUtil.h"

namespace vex {
namespace {

using namespace fwtest;

// Path of vexcli in the build tree; each test here skips itself when the file is absent, so a
// build without the tool still passes.
const std::string kCli = std::string(VEX_BINARY_DIR) + "/vexcli";

// Exit code and the full text one run wrote to stdout and stderr.
struct CliRun {
  int rc;
  std::string out, err;
};

// Runs vexcli through the shell with args appended as given, so callers wrap paths in single
// quotes themselves. Both streams go to fixed files in dir, which every call overwrites and which
// are read back afterwards; rc is -1 when the process ended without a normal exit, such as by a
// signal.
CliRun Cli(const TempDir& dir, const std::string& args) {
  const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
  const int st = std::system((kCli + " " + args + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadText(out), ReadText(err)};
}

TEST(FirmwareCommands, HexAndMot) {
  if (!std::filesystem::exists(kCli)) GTEST_SKIP() << "vexcli not built";
  TempDir dir;
  // 32 bytes counting up from 1 at 0x0800: at segment 64 or 32 they fit one segment, hence "$0001
  // x 64" and "$0001 x 32" in the cases below.
  const std::string app = dir.Write("app.hex", Lines({";PIC18F458", Data(0x0800, Seq(32, 1)), kEof}));
  const std::string boot = dir.Write("boot.hex", Lines({Data(0, Seq(16, 0x40)), ";PIC18F458"}));
  // 70 bytes at 0x10000 span two 64-byte segments, which the mot case reports as "2 x 64   1K
  // (128)"; read as HEX, the same file fails on its first record.
  const std::string mot = dir.Write("a.s19", Lines({SRec('0', 0, {}), SRec('2', 0x10000, Seq(70, 0))}, "\n"));
  const std::string mixed = dir.File("Mixed.hex");
  // outHas only has to occur in stdout (an empty one always does), while err must equal stderr
  // exactly. The failing mix at segment 16 comes after the successful one at 64, and the checks
  // after the loop read the file that the successful case wrote.
  struct Case {
    std::string args;
    int rc;
    std::string outHas, err;
  } cases[] = {
      {"hex info '" + app + "' --seg 64", 0, "Image=        $0001 x 64   1K (64)\nFlash=", ""},
      {"hex info '" + app + "' --seg 32", 0, "Image=        $0001 x 32   1K (32)\n", ""},
      {"hex info '" + app + "' --seg 0", 2, "", "Seg Size Undetermined\n"},
      {"hex info '" + app + "' --seg 70000", 2, "", "--seg Range Check, Valid Range:  [0 ~ 65536].\n"},
      {"hex info '" + dir.File("none.hex") + "' --seg 64", 2, "",
       dir.File("none.hex") + ": No such file or directory\n"},
      {"hex info '" + mot + "' --seg 64", 2, "Loading", "Semicolon missing Line=1\n"},
      {"mot info '" + mot + "'", 0, "Image=        2 x 64   1K (128)\nCpu=           Motorola-S\n", ""},
      {"mot info '" + app + "'", 2, "", "Semicolon missing Line=1\n"},
      {"hex mix --boot '" + boot + "' --app '" + app + "' --seg 64 -o '" + mixed + "'", 0,
       "Saving " + mixed + "\n", ""},
      {"hex mix --boot '" + boot + "' --app '" + app + "' --seg 16 -o '" + mixed + "'", 2, "Mixing...\n",
       "Seg Size Undetermined\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun r = Cli(dir, c.args);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
  // the mixed file holds the bootloader and the application
  const auto bytes = HexBytes(ReadText(mixed));
  // The first byte of boot.hex, placed at address 0.
  EXPECT_EQ(bytes.at(0x0000), 0x40);
  // 0x0800 + 31, the last application byte, whose value is 32.
  EXPECT_EQ(bytes.at(0x081F), 32);
}

// The same commands on firmware files built by real tool chains.
TEST(FirmwareCommands, RealFiles) {
  const std::string d = std::string(VEX_SOURCE_DIR) + "/../shared/testdata/firmware/";
  if (!std::filesystem::exists(kCli)) GTEST_SKIP() << "vexcli not built";
  if (!std::filesystem::exists(d + "pic16f1454-blink.hex")) GTEST_SKIP() << "no firmware test files at " << d;
  TempDir dir;
  const std::string mixed = dir.File("Mixed.hex");
  // The blink case is a worked example: code from $0400 to $05A6 is 422 bytes, which needs 7
  // segments of 64, hence 448 in the Image line.
  struct Case {
    std::string args;
    int rc;
    std::string outHas, err;
  } cases[] = {
      {"hex info '" + d + "pic16f1454-blink.hex' --seg 64", 0,
       "Start=          $0400\nEnd=           $05A6\nCode=         1K (422)\nImage=        $0007 x 64   1K "
       "(448)\n",
       ""},
      {"hex info '" + d + "pic18f458-ccs.hex' --seg 64", 2, "Loading",
       "Unexpected Code at Adress=$0000 Line=1\n"},
      {"hex mix --boot '" + d + "pic16f1454-bootloader.hex' --app '" + d +
           "pic16f1454-blink.hex' --seg 32 -o '" + mixed + "'",
       2, "Mixing...\n", d + "pic16f1454-bootloader.hex: Unexpected Code at Adress=$000E Line=67\n"},
      {"mot info '" + d + "mc9s12-ucos.s19'", 2, "Loading", "Start marker not found Line=1\n"},
      {"mot info '" + d + "rl78-project.mot'", 2, "Loading", "Undefined process found=1 Line=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun r = Cli(dir, c.args);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
  // The only mix here fails, and a failed mix leaves no destination file behind.
  EXPECT_FALSE(std::filesystem::exists(mixed));
}

}  // namespace
}  // namespace vex
