// vexcli rtu as a user runs it, against the simulated RTU: the file table, uploads and downloads,
// erases that need --yes, the two generators and the monitor, with their JSON output and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "tests/rtu/RtuRig.h"

namespace vex {
namespace {

using rtutest::Rig;
using rtutest::RtuFile;

// Outcome of one vexcli run: rc is its exit code, or -1 when the shell did not exit normally, and
// out and err are its captured stdout and stderr.
struct Result {
  int rc;
  std::string out, err;
};

// Rig with the simulated RTU and its folder, extended to run the real vexcli binary as a child
// process the way a user would.
struct CliRig : Rig {
  Result Run(const std::string& args) {
    const std::string o = dir.File("out.txt"), e = dir.File("err.txt");
    // The link goes to the emulator's TCP port, and --ini names none.ini in the rig's folder,
    // which this file never writes. Output goes to files because std::system gives no pipes, and
    // each run overwrites the previous capture.
    const std::string cmd = std::string(VEX_BINARY_DIR) + "/vexcli " + args + " --ini " +
                            dir.File("none.ini") + " --tcp 127.0.0.1:" + std::to_string(emu->TcpPort()) +
                            " >" + o + " 2>" + e;
    // std::system returns a wait status: WEXITSTATUS decodes a normal exit, and a run ended by a
    // signal is reported as -1.
    const int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, fwtest::ReadText(o), fwtest::ReadText(e)};
  }
  // Commands without a link.
  Result Local(const std::string& args) {
    const std::string o = dir.File("out.txt"), e = dir.File("err.txt");
    // No --ini or --tcp is added, so generators and help run without a device, and a case can
    // supply a link of its own.
    const std::string cmd = std::string(VEX_BINARY_DIR) + "/vexcli " + args + " >" + o + " 2>" + e;
    const int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, fwtest::ReadText(o), fwtest::ReadText(e)};
  }
};

TEST(RtuCli, UploadDownloadAndTheFileTable) {
  CliRig r;
  // The version 0x6122 given to RtuFile reads back as 61.034: the high byte is shown as the digits
  // 61 and the low byte 0x22 as decimal 034.
  const ByteStr file = RtuFile(3000, 0x6122);
  const std::string up = r.dir.Write("Stn1.rtua", file);
  Result u = r.Run("rtu upload " + up + " --json");
  ASSERT_EQ(u.rc, 0) << u.err;
  const auto j = nlohmann::json::parse(u.out);
  EXPECT_EQ(j["kind"], "Applic");
  EXPECT_EQ(j["bytes"], 3000);
  EXPECT_EQ(j["blocks"], 47);
  EXPECT_EQ(j["status"], "Uploading 47 / 47 Complete.");
  EXPECT_EQ(j["device_size"], 3000);
  EXPECT_EQ(j["device_status"], 0);
  // Stderr is a file here, not a terminal, so progress arrives as plain lines ending in the 100%
  // line.
  EXPECT_NE(u.err.find("100% Uploading"), std::string::npos) << "plain progress lines when piped: " << u.err;

  Result f = r.Run("rtu files --json");
  ASSERT_EQ(f.rc, 0) << f.err;
  const auto t = nlohmann::json::parse(f.out)["files"];
  // The table has six slots. F1 holds the upload, and the third row shows size 0 for a slot that
  // holds nothing.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0]["slot"], "F1");
  EXPECT_EQ(t[0]["name"], "Applic File");
  EXPECT_EQ(t[0]["version"], "61.034");
  EXPECT_EQ(t[0]["size"], 3000);
  EXPECT_EQ(t[0]["ban"], 0);
  EXPECT_EQ(t[1]["slot"], "B1");
  EXPECT_EQ(t[2]["size"], 0);
  Result plain = r.Run("rtu files");
  EXPECT_NE(plain.out.find("F1- Applic File 61.034"), std::string::npos) << plain.out;

  const std::string down = r.dir.File("d.rtua");
  Result d = r.Run("rtu download app " + down);
  ASSERT_EQ(d.rc, 0) << d.err;
  EXPECT_EQ(d.out, "File Download complete...\n");
  // The download must give back exactly the bytes uploaded, a full round trip through the device.
  EXPECT_EQ(fwtest::ReadText(down), file);

  // an explicit kind overrides the extension; an unknown extension needs one
  const std::string odd = r.dir.Write("cfg.bin", "configuration text");
  // An extension that names no kind fails with 2 before anything is sent.
  EXPECT_EQ(r.Run("rtu upload " + odd).rc, 2);
  Result k = r.Run("rtu upload " + odd + " --kind config");
  EXPECT_EQ(k.rc, 0) << k.err;
}

TEST(RtuCli, RefusalsAndErases) {
  CliRig r;
  // One byte over cRtuMemMax; the message shows the limit as 1048576.
  const std::string big = r.dir.Write("big.rtua", ByteStr(cRtuMemMax + 1, 'b'));
  Result b = r.Run("rtu upload " + big);
  EXPECT_EQ(b.rc, 2);
  EXPECT_NE(b.err.find("File is too big=1048577 max=1048576"), std::string::npos) << b.err;
  // Without --yes the erase is refused with 2, and the message names the file it would have
  // erased.
  Result no = r.Run("rtu erase app");
  EXPECT_EQ(no.rc, 2);
  EXPECT_NE(no.err.find("Erase Applic File: give --yes to confirm"), std::string::npos) << no.err;
  Result bad = r.Run("rtu erase nothing --yes");
  EXPECT_EQ(bad.rc, 2);
  // Upload first so the erase below has something to clear. Afterwards the F1 row shows version
  // 00.000 and size 0.
  EXPECT_EQ(r.Run("rtu upload " + r.dir.Write("a.rtua", RtuFile(500, 0x6101))).rc, 0);
  Result e = r.Run("rtu erase app --yes");
  ASSERT_EQ(e.rc, 0) << e.err;
  EXPECT_NE(e.out.find("F1- Applic File 00.000  0      0 "), std::string::npos) << e.out;
  Result ev = r.Run("rtu erase events --yes");
  EXPECT_EQ(ev.rc, 0) << ev.err;
  uint16_t ers = 0;
  {
    // FilErs is read with the emulator device's own mutex held, because the emulator's state is
    // shared with the server answering the link.
    std::lock_guard<std::mutex> lock(r.emu->Dev().Mutex());
    ers = r.Rtu().FilErs();
  }
  // The value expected after the app erase and the events erase above.
  EXPECT_EQ(ers, 136);
}

// Failures of the device or of the target end the command with the reason on stderr: 3 once blocks
// were written, 1 when the device fails a download, 2 for a target refused before anything was
// sent; nothing on stdout claims success.
TEST(RtuCli, DeviceRefusalsAreFailures) {
  CliRig r;
  ByteStr bad = RtuFile(1000, 0x6101);
  // Flipping one bit at byte 300 keeps the size but breaks the file's checksum, so the device
  // answers 73.
  bad[300] = static_cast<char>(bad[300] ^ 1);
  const std::string kept = r.dir.Write("kept.rtuc", "the PC's configuration");
  // A second emulator of another model, reached only through otherLink with Local, because Run
  // would add the rig's own --tcp after the arguments.
  auto other = emu::test::StartEmu("vex324");
  const std::string otherLink =
      " --ini " + r.dir.File("none.ini") + " --tcp 127.0.0.1:" + std::to_string(other->TcpPort());
  // Order matters: the second case reuses bad.rtua written by the first, and the erase failure is
  // armed last, inside its own lambda, so it cannot affect the earlier cases.
  const struct {
    const char* what;
    std::function<Result()> run;
    const char* reason;
    int rc;
  } cases[] = {
      {"checksum refused", [&] { return r.Run("rtu upload " + r.dir.Write("bad.rtua", bad)); },
       "Device refused the file: 73 - file checksum", 3},
      {"checksum refused, json", [&] { return r.Run("rtu upload " + r.dir.File("bad.rtua") + " --json"); },
       "Device refused the file: 73 - file checksum", 3},
      {"empty slot", [&] { return r.Run("rtu download config " + kept); }, "Device file is empty", 1},
      {"erase on another target", [&] { return r.Local("rtu erase app --yes" + otherLink); },
       "Target model incompatible", 2},
      {"erase the device could not carry out",
       [&] {
         // Makes the emulator fail the erase that follows, giving device code 130.
         r.Control("erase fail");
         return r.Run("rtu erase config --yes");
       },
       "Erase Config File failed: 130 - file erase failed", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result res = c.run();
    EXPECT_EQ(res.rc, c.rc);
    EXPECT_NE(res.err.find(c.reason), std::string::npos) << res.err;
    // "omplete" matches both "Complete" and "complete", so neither the upload nor the download
    // success line may appear.
    EXPECT_EQ(res.out.find("omplete"), std::string::npos) << res.out;
  }
  // The failed config download must leave the PC's existing file untouched.
  EXPECT_EQ(fwtest::ReadText(kept), "the PC's configuration");
  EXPECT_TRUE(r.DeviceFile(0xF1).empty()) << "the refused file did not become the device's";
}

// Extensions name the kind whatever their case.
TEST(RtuCli, ExtensionsAreMatchedWithoutRegardToCase) {
  CliRig r;
  const struct {
    const char* name;
    uint8_t slot;
  } cases[] = {{"UP.RTUA", 0xF1}, {"Cfg.RtuC", 0xF2}, {"m.rtuM", 0xF3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteStr file = RtuFile(400, 0x6101);
    const Result u = r.Run("rtu upload " + r.dir.Write(c.name, file));
    EXPECT_EQ(u.rc, 0) << u.err;
    EXPECT_EQ(r.DeviceFile(c.slot), file);
  }
}

TEST(RtuCli, MonitorOnceAsJson) {
  CliRig r;
  // Set before the run, so the snapshot shows a non-zero NVRAM error and an IRIG-B quality of 9.
  r.Control("errors NvrErr=30");
  r.Control("irig 9");
  Result m = r.Run("rtu monitor --once --json");
  ASSERT_EQ(m.rc, 0) << m.err;
  const auto j = nlohmann::json::parse(m.out);
  EXPECT_EQ(j["system_status"], "153 - running");
  EXPECT_EQ(j["nvram_error"], "30 - nvram test fail");
  EXPECT_EQ(j["irigb_quality"], "9 - Weak <100ms");
  EXPECT_EQ(j["ip_address"], "127.0.0.1");
  EXPECT_EQ(j["mac_address"], "02:00:A3:12:34:56");
  ASSERT_EQ(j["sockets"].size(), 11u);
  EXPECT_EQ(j["sockets"][0]["status"], "101 - connected");
  EXPECT_EQ(j["sockets"][10]["socket"], "11 - 0");
  // Every key of cRtu3Fields must appear in the JSON, so a field added to the table cannot be left
  // out silently.
  for (const auto& f : cRtu3Fields) EXPECT_TRUE(j.contains(f.Key)) << f.Key;
  Result text = r.Run("rtu monitor --once");
  ASSERT_EQ(text.rc, 0);
  EXPECT_NE(text.out.find("  NvRam Error:        30 - nvram test fail"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Network Sockets"), std::string::npos);
}

TEST(RtuCli, GeneratorsWriteTheirFiles) {
  CliRig r;
  const std::string hex = r.dir.Write(
      "v308.hex",
      fwtest::Lines({fwtest::Data(0x800, {0, 0, 0, 0, 0, 0, 0x58, 20, 1, 2, 3, 4}), fwtest::kEof}));
  Result e = r.Local("rtu encap --slot 3=" + hex + " -o " + r.dir.File("m.rtum"));
  ASSERT_EQ(e.rc, 0) << e.err;
  const ByteStr m = fwtest::ReadText(r.dir.File("m.rtum"));
  EXPECT_EQ(m.size(), 64u + 128 + 32 + 8);
  // The 16-bit value at 64 + 8 × 3 is 0x1458, built from the hex bytes 0x58 and 20 (0x14) with the
  // low byte first; the same value appears as 58.020 in the refusal below.
  EXPECT_EQ(rtutest::Get16(m, 64 + 8 * 3), 0x1458);
  // The same firmware placed in slot 13, and below in slot 7, is refused with 2, and the message
  // names the version and the file.
  Result wrong = r.Local("rtu encap --slot 13=" + hex + " -o " + r.dir.File("n.rtum"));
  EXPECT_EQ(wrong.rc, 2);
  EXPECT_NE(wrong.err.find("Firmware Version mismatch: 58.020 in " + hex), std::string::npos) << wrong.err;
  EXPECT_EQ(r.Local("rtu encap --slot 7=" + hex + " -o " + r.dir.File("n.rtum")).rc, 2);

  const std::string mot = r.dir.Write(
      "a.mot", fwtest::Lines({fwtest::SRec('0', 0, {}),
                              fwtest::SRec('2', 0x1000, {0xCD, 0x00, 0x02, 0x20, 0, 0, 0x61, 0x22, 9, 9}),
                              fwtest::SRec('8', 0x1000, {})}));
  // The S-record bytes 0x61 and 0x22 become the model 61.034 printed on stderr.
  Result a = r.Local("rtu app " + mot + " -o " + r.dir.File("a.rtua"));
  ASSERT_EQ(a.rc, 0) << a.err;
  EXPECT_EQ(fwtest::ReadText(r.dir.File("a.rtua")).size(), 64u + 64 + 8);
  EXPECT_NE(a.err.find("Model=          61.034"), std::string::npos);
  // documented in --help
  Result h = r.Local("rtu --help");
  // Each subcommand must at least be named in the help text.
  for (const char* c : {"files", "upload", "download", "erase", "encap", "app", "monitor"})
    EXPECT_NE(h.out.find(c), std::string::npos) << c;
  EXPECT_NE(r.Local("rtu monitor --help").out.find("system_status"), std::string::npos);
}

}  // namespace
}  // namespace vex
