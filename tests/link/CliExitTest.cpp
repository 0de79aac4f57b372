// vexcli as a script sees it: every command takes the same link options, and one scheme of exit
// codes holds across the commands (0 done, 1 device or link failure, 2 refused before anything
// was sent, 3 failed after the device took a write).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/emu/EmuHelp.h"
#include "tests/support/CliRun.h"

namespace vex {
namespace {

namespace fs = std::filesystem;
using testing_cli::CliRun;
using testing_cli::Vexcli;

bool CliBuilt() { return fs::exists(fs::path(VEX_BINARY_DIR) / "vexcli"); }

// A loopback TCP port nothing listens on: bound once, then closed again.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The options of each help section ("Options:", "Link options:", ...) of a --help text.
std::map<std::string, std::set<std::string>> HelpSections(const std::string& help) {
  std::map<std::string, std::set<std::string>> sections;
  std::istringstream in(help);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) && line.back() == ':') {
      section = line.substr(0, line.size() - 1);
      continue;
    }
    if (line.rfind("  -", 0) != 0) continue;
    std::string names = line.substr(2, line.find(' ', 2) - 2);
    std::stringstream parts(names);
    for (std::string name; std::getline(parts, name, ',');) sections[section].insert(name);
  }
  return sections;
}

// The subcommands a --help lists.
std::vector<std::string> Subcommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  std::string line;
  bool inList = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != ' ') {
      inList = line.rfind("Subcommands", 0) == 0;
      continue;
    }
    if (inList && line.size() > 2 && line[2] >= 'a' && line[2] <= 'z') {
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

// Every command path of the program, depth first ("config", "config read", ...).
void CommandPaths(const std::string& path, std::vector<std::string>& out) {
  const CliRun r = Vexcli(path + " --help", false);
  for (const std::string& sub : Subcommands(r.out)) {
    const std::string p = path.empty() ? sub : path + " " + sub;
    out.push_back(p);
    CommandPaths(p, out);
  }
}

// Commands that talk to no device: they have no link options.
const std::set<std::string> kLocal = {"ports",    "hex",    "hex info",    "hex mix",     "mot",
                                      "mot info", "config", "config show", "config diff", "config preset",
                                      "rack",     "rtu",    "rtu encap",   "rtu app"};

TEST(CliHelp, EveryDeviceCommandTakesTheSameLinkOptions) {
  if (!CliBuilt()) GTEST_SKIP() << "vexcli is not built";
  const auto identify = HelpSections(Vexcli("identify --help", false).out);
  ASSERT_TRUE(identify.count("Link options")) << "identify lists its link options in their own group";
  const std::set<std::string> link = identify.at("Link options");
  for (const char* o : {"--ini", "--port", "--baud", "--parity", "--node", "--timeout", "--blind", "--tcp",
                        "--unit", "--log", "--no-fast", "--echo", "--rs485"})
    EXPECT_TRUE(link.count(o)) << o;

  std::vector<std::string> paths;
  CommandPaths("", paths);
  ASSERT_GT(paths.size(), 30u) << "the command tree was read from the help";
  int devices = 0;
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    const CliRun r = Vexcli(p + " --help", false);
    EXPECT_EQ(r.rc, 0);
    const auto sections = HelpSections(r.out);
    if (kLocal.count(p)) {
      EXPECT_FALSE(sections.count("Link options")) << r.out;
      for (const auto& [name, options] : sections) {
        EXPECT_FALSE(options.count("--tcp") || options.count("--port")) << name;
      }
      continue;
    }
    ++devices;
    ASSERT_TRUE(sections.count("Link options")) << r.out;
    EXPECT_EQ(sections.at("Link options"), link);
    // no link option is offered a second time outside the group
    for (const auto& [name, options] : sections) {
      if (name == "Link options") continue;
      for (const std::string& o : options) EXPECT_FALSE(link.count(o)) << name << " " << o;
    }
  }
  EXPECT_GE(devices, 25);
}

TEST(CliHelp, TopLevelHelpListsTheExitCodes) {
  if (!CliBuilt()) GTEST_SKIP() << "vexcli is not built";
  const CliRun r = Vexcli("--help", false);
  EXPECT_EQ(r.rc, 0);
  for (const char* line :
       {"\n  0    done\n", "\n  1    the device or the link failed", "\n  2    refused before",
        "\n  3    failed after something was written", "\n  130  interrupted"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// ---- exit codes ----

enum class Target {
  None,    // no link options
  Device,  // the simulated device of the case
  Closed,  // a TCP port nothing listens on
  NoPort,  // a serial port that does not exist
  Unset    // a settings file that names no link, and no link options
};

struct ExitCase {
  const char* model;  // simulated device
  std::string args;   // {dir} stands for the scratch folder
  Target target;
  int rc;
  std::string said;  // in stdout or stderr
};

class CliExit : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("cliexit-" + std::to_string(::getpid()));
  void SetUp() override {
    if (!CliBuilt()) GTEST_SKIP() << "vexcli is not built";
    fs::create_directories(dir);
    ini = (dir / "link.ini").string();
    std::ofstream(ini) << "[Ports1]\nLabeledEdit34=400\n";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  CliRun Run(const ExitCase& c) {
    std::string args = c.args;
    for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, dir.string());
    std::string link;
    std::unique_ptr<emu::EmuServer> emu;
    switch (c.target) {
      case Target::None:
        break;
      case Target::Device:
        emu = emu::test::StartEmu(c.model);
        link = " --ini " + ini + " --tcp 127.0.0.1:" + std::to_string(emu->TcpPort());
        break;
      case Target::Closed:
        link = " --ini " + ini + " --tcp 127.0.0.1:" + std::to_string(ClosedPort());
        break;
      case Target::NoPort:
        link = " --ini " + ini + " --port " + File("ttyNone");
        break;
      case Target::Unset:
        link = " --ini " + ini;
        break;
    }
    return Vexcli(args + link);
  }
  std::string ini;
};

TEST_F(CliExit, OneSchemeAcrossTheCommands) {
  ASSERT_EQ(Vexcli("config preset T --model vex324 -o " + File("vex324.eem")).rc, 0);
  ASSERT_EQ(Vexcli("config preset T --model vex936 -o " + File("vex936.eem")).rc, 0);
  std::ofstream(File("range.eem")) << "[Vex324cfg1]\nLabeledEdit10=1\nLabeledEdit11=251\nLabeledEdit12=30\n";
  std::ofstream(File("app.hex")) << ":00000001FF\n";
  const ExitCase cases[] = {
      // identification and the diagnostics requests
      {"vex324", "identify", Target::Device, 0, "Boot ID: 54."},
      {"vex324", "identify --bogus", Target::Device, 2, "The following argument was not expected: --bogus"},
      {"vex324", "identify --baud 1234", Target::Device, 2, "Baud '1234' is not one of"},
      {"vex324", "identify", Target::Closed, 1, "Connection refused"},
      {"vex324", "identify --log", Target::Closed, 1, "Socket Connecting\n"},
      {"vex324", "identify --unit 99", Target::Device, 2, "Node ID: Range Check"},
      {"vex324", "identify --timeout 0", Target::Closed, 2, "Timeout (ms): Range Check"},
      {"vex324", "identify --node 300", Target::NoPort, 2, "Node ID: Range Check"},
      {"vex324", "identify", Target::NoPort, 1, "Error accessing specified device"},
      {"vex324", "identify", Target::Unset, 2,
       "No serial port chosen: give --port PORT or --tcp HOST[:PORT]"},
      {"vex324", "read 16 2", Target::Device, 0, "0x"},
      {"vex324", "read", Target::Device, 2, "address is required"},
      {"vex324", "read 0 124", Target::Device, 2, "Quantity of Registers: Range Check"},
      {"vex324", "read 0 2", Target::Closed, 1, "Connection refused"},
      {"vex324", "write 16 70000", Target::Device, 2, "Range Check"},
      {"vex324", "write 16 5", Target::NoPort, 1, "Error accessing specified device"},
      // the configuration editor
      {"vex324", "config read", Target::Device, 0, "Eprom State: $01, Good"},
      {"vex324", "config read --model vex999", Target::Device, 2, "Unknown model"},
      {"vex324", "config read", Target::Closed, 1, "Connection refused"},
      {"vex324", "config write {dir}/vex324.eem", Target::Device, 0, "Write Config Complete"},
      {"vex324", "config write", Target::Device, 2, "FILE is required"},
      {"vex324", "config write {dir}/none.eem", Target::Device, 2, "File does not exist"},
      {"vex324", "config write {dir}/vex936.eem", Target::Device, 2, "holds no Vex324cfg1 section"},
      {"vex324", "config write {dir}/range.eem", Target::Device, 2, "Range Check"},
      {"vex324", "config write {dir}/vex324.eem", Target::Closed, 1, "Connection refused"},
      {"vex324", "config show {dir}/vex936.eem --model vex324", Target::None, 2,
       "holds no Vex324cfg1 section"},
      {"vex324", "config diff {dir}/vex324.eem {dir}/vex324.eem", Target::None, 0, "No differences"},
      {"vex324", "config diff {dir}/vex324.eem {dir}/vex936.eem --model vex936", Target::None, 2, "section"},
      // the panel's keys and the event memory
      {"vex324", "key ack", Target::Device, 0, "ack pressed"},
      {"vex324", "key window 25", Target::Device, 2, "[1 ~ 24]"},
      {"vex324", "key nothing", Target::Device, 2, "key: nothing not in"},
      {"vex324", "key ack", Target::Closed, 1, "Connection refused"},
      {"vex324", "erase-events", Target::Device, 2, "Give --yes"},
      {"vex324", "erase-events --yes", Target::Closed, 1, "Connection refused"},
      // the rack module's outputs
      {"vald3", "rack out 5 on", Target::Device, 0, "Register 64 = 0x0010"},
      {"vald3", "rack out 49 on", Target::Device, 2, "Output Range Check"},
      {"vex324", "rack out 5 on", Target::Device, 2, "Not a Vald-3 I/O module"},
      {"vald3", "rack pulse 5", Target::Closed, 1, "Connection refused"},
      // the RTU's files
      {"brix3", "rtu files", Target::Device, 0, "F1- Applic File"},
      {"brix3", "rtu upload {dir}/none.rtua", Target::Device, 2, "none.rtua"},
      {"brix3", "rtu upload {dir}/vex324.eem --kind sideways", Target::Device, 2, "Kind 'sideways'"},
      {"brix3", "rtu files", Target::Closed, 1, "Connection refused"},
      {"brix3", "rtu upload {dir}/none.rtua", Target::Closed, 2, "none.rtua"},
      // firmware: upload keeps 1 for a failed transfer; the file tools write nothing on a refusal
      {"vex324", "upload {dir}/none.hex", Target::Device, 2, "File does not exist"},
      {"vex324", "upload {dir}/app.hex", Target::Closed, 1, "Connection refused"},
      {"vex324", "hex info {dir}/none.hex --seg 64", Target::None, 2, "No such file or directory"},
      {"vex324", "hex info {dir}/app.hex", Target::None, 2, "--seg is required"},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.args + (c.target == Target::Device ? " on " + std::string(c.model) : ""));
    const CliRun r = Run(c);
    EXPECT_EQ(r.rc, c.rc) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
  }
}

// A failure once the device has taken a write is 3; a failure of the first write is 1. Nothing
// claims what did not complete.
TEST_F(CliExit, FailureAfterAWriteIsThree) {
  ASSERT_EQ(Vexcli("config preset T --model vex324 -o " + File("vex324.eem")).rc, 0);
  const std::string write = "config write " + File("vex324.eem");
  const struct {
    const char* fault;  // injected into the simulated device
    std::string args;
    int rc;
    const char* done;     // the last completion printed ("" none)
    bool serial = false;  // over its pseudo-terminal instead of TCP
  } cases[] = {
      // every write goes as function 16: the unlock (0, $1234) and the Modbus ID are taken, the
      // block of timings is refused
      {"exception fn=16 nth=4", write, 3, ""},
      // the first write is refused: nothing was taken
      {"exception fn=16 nth=1", write, 1, ""},
      // the configuration went in (seven writes), then the store is not answered
      {"noreply fn=16 nth=9", write + " --store", 3, "Write Config Complete"},
      // the event memory: 0 is taken, the unlock is refused
      {"exception fn=16 nth=2", "erase-events --yes", 3, ""},
      {"exception fn=16 nth=1", "erase-events --yes", 1, ""},
      // the same on the serial line, where a reply counts when its CRC is right
      {"exception fn=16 nth=4", write, 3, "", true},
      {"badcrc fn=16 nth=1", write, 1, "", true},
      {"badcrc fn=16 nth=4", write, 3, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ": " + c.args);
    emu::ServerOptions o;
    o.faults = {c.fault};
    o.serial = c.serial;
    auto emu = emu::test::StartEmu("vex324", o);
    const std::string link = c.serial ? " --port " + emu->PtyPath() + " --baud 57600"
                                      : " --tcp 127.0.0.1:" + std::to_string(emu->TcpPort());
    const CliRun r = Vexcli(c.args + " --ini " + ini + link, false);
    EXPECT_EQ(r.rc, c.rc) << r.out;
    std::istringstream lines(r.out);
    std::string done;
    for (std::string line; std::getline(lines, line);)
      if (line.find("Complete") != std::string::npos) done = line;
    EXPECT_EQ(done, c.done) << r.out;
    EXPECT_EQ(r.out.find("Events erased"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vex
