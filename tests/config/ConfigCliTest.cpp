// vexcli config: a preset written as a model file reads back in ISA-18.1 terms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "emu/Device.h"
#include "emu/Server.h"

#include "tests/support/CliRun.h"

namespace {

namespace fs = std::filesystem;

using vex::testing_cli::CliRun;
using vex::testing_cli::Vexcli;

// Every test gets a folder under the system temp folder named after the process id; TearDown
// removes it with everything in it, and SetUp skips the test when the vexcli binary is not in
// VEX_BINARY_DIR.
class ConfigCli : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("configcli-" + std::to_string(::getpid()));
  void SetUp() override {
    if (!fs::exists(fs::path(VEX_BINARY_DIR) / "vexcli")) GTEST_SKIP() << "vexcli is not built";
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ConfigCli, PresetThenShow) {
  const std::string file = (dir / "t.eem").string();
  // The preset and the show both get --model vex324 and --app 8.
  CliRun r = Vexcli("config preset T --model vex324 --app 8 --id 7 -o " + file);
  ASSERT_EQ(r.rc, 0) << r.out;
  r = Vexcli("config show " + file + " --model vex324 --app 8");
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("Modbus ID <1~31>: 7\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Detection <3~250mS>: 5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n01 = R-10 = R2A1N.R1A1.R½SNM.RSSN\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n24 = R-10 = "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\n25 "), std::string::npos) << r.out;
}

// Every model with alarm sequences and every preset: the model file shows one channel line per
// input of the model, in the preset's sequence.
TEST_F(ConfigCli, EveryModelAndPreset) {
  // inputs is the number of channel lines a model's file must show, so the first and the last line
  // can be checked.
  struct Model {
    const char* name;
    int inputs;
  } models[] = {{"vex215", 16}, {"vex216", 16}, {"vex308", 8},  {"vex316", 16},
                {"vex324", 24}, {"vex924", 24}, {"vex932", 32}, {"vex936", 36}};
  struct Preset {
    const char* name;
    const char* line;  // after the input number
  } presets[] = {{"T", " = R-10 = R2A1N.R1A1.R½SNM.RSSN"},
                 {"A", " = R-10 = R2A1N.R1A1.R½S1M.RSSN"},
                 {"N", " = R-10 = R2A1N.R1A1.R½SNM.RSSN"}};
  for (const Model& m : models) {
    for (const Preset& p : presets) {
      const std::string file = (dir / (std::string(m.name) + p.name + ".eem")).string();
      CliRun r = Vexcli(std::string("config preset ") + p.name + " --model " + m.name + " -o " + file);
      ASSERT_EQ(r.rc, 0) << r.out;
      r = Vexcli("config show " + file + " --model " + m.name);
      ASSERT_EQ(r.rc, 0) << r.out;
      // line pads the number to two digits after a newline, e.g. line(8) gives "\n08" and line(36)
      // gives "\n36".
      auto line = [](int n) { return (n < 10 ? "\n0" : "\n") + std::to_string(n); };
      // The first channel line must match the preset's text exactly, up to the end of the line.
      EXPECT_NE(r.out.find("\n01" + std::string(p.line) + "\n"), std::string::npos) << m.name << p.name;
      EXPECT_NE(r.out.find(line(m.inputs) + p.line), std::string::npos) << m.name << p.name << "\n" << r.out;
      // Nothing may follow the last input, e.g. for vex308 "\n09 " must not be found.
      EXPECT_EQ(r.out.find(line(m.inputs + 1) + " "), std::string::npos) << m.name;
    }
  }
}

TEST_F(ConfigCli, RefusalsExitWithAMessage) {
  const std::string file = (dir / "t.eem").string();
  // A vex936 model file, which the vex324 show case reads as the wrong model.
  ASSERT_EQ(Vexcli("config preset A --model vex936 -o " + file).rc, 0);
  struct Case {
    std::string args, message;
    int rc;  // 2: refused, by the command or by the command line parser
  } cases[] = {
      {"config show " + file + " --model vex324", "holds no Vex324cfg1 section", 2},
      {"config preset T --model vex748 -o " + file, "Tord48 has no alarm sequences", 2},
      {"config preset T --model vex324 --id 0 -o " + file, "--id Range Check, Valid Range:  [1 ~ 31].", 2},
      {"config preset T --model vex999 -o " + file, "Unknown model \"vex999\"", 2},
      {"config preset T --model vex324 --app 256 -o " + file, "--app: Value 256 not in range", 2},
      {"config show " + file + " --model vex936 --app -1", "--app: Value -1 not in range", 2},
  };
  // A case passes if the exit code matches and the message appears anywhere in the output.
  for (const Case& c : cases) {
    const CliRun r = Vexcli(c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
}

// The editor's operations from the command line against a simulated device.
class ConfigCliDevice : public ConfigCli {
 protected:
  // The base SetUp may skip the test, and GTEST_SKIP ends only that SetUp, so the test must return
  // here itself before starting an emulator.
  void SetUp() override {
    ConfigCli::SetUp();
    if (IsSkipped()) return;
    auto dev = vex::emu::MakeDevice(vex::emu::ModelFor("vex324"));
    dev->SetBootWait(50);
    vex::emu::ServerOptions o;
    o.tcpPort = 0;
    // The emulated device is handed over to the server, which is started with tcpPort 0; the link
    // string below takes the port from TcpPort().
    emu = std::make_unique<vex::emu::EmuServer>(std::move(dev), o);
    emu->Start();
    // link is appended to each command that talks to the device: it gives the ini file and the
    // emulator's loopback address.
    std::ofstream((dir / "link.ini").string()) << "[Ports1]\nLabeledEdit34=400\n";
    link = " --ini " + (dir / "link.ini").string() + " --tcp 127.0.0.1:" + std::to_string(emu->TcpPort());
  }
  // Reg reads a configuration register under the device's mutex so the read does not race the
  // server's own access to the device.
  uint16_t Reg(uint16_t a) {
    std::lock_guard<std::mutex> lock(emu->Dev().Mutex());
    return emu->Dev().Cfg(a);
  }
  std::unique_ptr<vex::emu::EmuServer> emu;
  std::string link;
};

TEST_F(ConfigCliDevice, ReadChangeWriteStoreAndReadBack) {
  const std::string a = (dir / "a.eep").string(), b = (dir / "b.eep").string();
  CliRun r = Vexcli("config read" + link + " -o " + a);
  ASSERT_EQ(r.rc, 0) << r.out;
  // A fresh emulated device reads back Modbus ID 1 and detection time 20.
  EXPECT_NE(r.out.find("Eprom State: $01, Good\nModbus ID <1~31>: 1\nDetection <3~250mS>: 20\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n24 = "), std::string::npos) << r.out;
  // the same configuration with another detection time, made by the preset of another site
  r = Vexcli("config preset A --model vex324 --id 3 -o " + b);
  ASSERT_EQ(r.rc, 0) << r.out;
  // diff exits with 1 when the files differ and with 0 when they match, as the read-back below
  // shows.
  r = Vexcli("config diff " + a + " " + b);
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("Modbus ID <1~31>: 1 -> 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Detection <3~250mS>: 20 -> 5\n"), std::string::npos) << r.out;
  r = Vexcli("config write " + b + link + " --store --restart");
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("Write Config Complete\nWrite Eeprom Complete\nReset Complete\n"), std::string::npos);
  // The sleep gives the restarting device time before its register is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Register 16 follows the detection time here: 5 after this write, 20 on the untouched device in
  // RefusalsSendNothing.
  EXPECT_EQ(Reg(16), 5);
  const std::string c = (dir / "c.eep").string();
  r = Vexcli("config read" + link + " -o " + c);
  ASSERT_EQ(r.rc, 0) << r.out;
  r = Vexcli("config diff " + b + " " + c);
  EXPECT_EQ(r.rc, 0) << r.out;
  // Reading the device back gives exactly the file that was written.
  EXPECT_EQ(r.out, "No differences\n");
}

TEST_F(ConfigCliDevice, RefusalsSendNothing) {
  const std::string bad = (dir / "bad.eem").string(), other = (dir / "other.eem").string();
  ASSERT_EQ(Vexcli("config preset T --model vex324 -o " + bad).rc, 0);
  {
    std::ifstream in(bad);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 15 characters replaced are the whole "LabeledEdit11=5"; the loop searches from the start
    // again each time and ends because the new text, with 251 just above the 250 limit, does not
    // hold the pattern.
    for (size_t at; (at = text.find("LabeledEdit11=5")) != std::string::npos;)
      text.replace(at, 15, "LabeledEdit11=251");
    std::ofstream(bad) << text;
  }
  // A vex936 file, so writing it to the vex324 device is refused for the missing section.
  ASSERT_EQ(Vexcli("config preset T --model vex936 -o " + other).rc, 0);
  const struct {
    std::string args, message;
    int rc;
  } cases[] = {
      {"config write " + bad + link, "Detection <3~250mS>: Range Check, Valid Range:  [3 ~ 250].", 2},
      {"config write " + other + link, "holds no Vex324cfg1 section", 2},
      {"config diff " + bad + " " + other, "holds no Vex324cfg1 section", 2},
      {"config restore" + link + " --dir " + (dir / "none").string(), "Model File not Found", 2},
      {"config restore --write" + link + " --dir " + (dir / "none").string(), "Model File not Found", 2},
  };
  for (const auto& c : cases) {
    const CliRun r = Vexcli(c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  // Every refusal must leave the device as it started: register 16 still at 20 and its
  // configuration state unchanged.
  EXPECT_EQ(Reg(16), 20);
  // The lock is held until the test ends, since nothing after this touches the server.
  std::lock_guard<std::mutex> lock(emu->Dev().Mutex());
  EXPECT_EQ(emu->Dev().CfgState(), vex::emu::cTstGod) << "nothing was written";
}

// --json: one object per command with the documented keys, for successes and refusals alike.
TEST_F(ConfigCliDevice, JsonObjectPerCommand) {
  const std::string model = (dir / "m.eem").string(), bad = (dir / "bad.eem").string();
  ASSERT_EQ(Vexcli("config preset A --model vex324 --id 3 -o " + model).rc, 0);
  {
    std::ifstream in(model);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last AlmTim entry, 12 characters long, is replaced with a value the write refuses with
    // the message checked below.
    std::ofstream(bad) << text.replace(text.rfind("AlmTim=$0000"), 12, "AlmTim=$100FA");
  }
  // The cases run in order against one device: the store follows a write, and restore looks in the
  // folder the backup case writes into.
  const struct {
    std::string args;
    const char* command;
    const char* result;
    std::vector<const char*> keys;
    int rc;
  } cases[] = {
      {"config read" + link, "config read", "ok", {"model", "edition", "fields", "channels", "warning"}, 0},
      {"config write " + model + link + " --store",
       "config write",
       "ok",
       {"model", "fields", "channels", "state", "done"},
       0},
      {"config backup" + link + " --dir " + dir.string(), "config backup", "ok", {"file", "fields"}, 0},
      {"config restore" + link + " --dir " + dir.string(), "config restore", "ok", {"file", "channels"}, 0},
      {"config store" + link, "config store", "ok", {"state", "done"}, 0},
      {"config show " + model,
       "config show",
       "ok",
       {"fields", "settings", "options", "channels", "missing"},
       0},
      {"config diff " + model + " " + model, "config diff", "ok", {"differences"}, 0},
      {"config write " + bad + link, "config write", "error", {"message"}, 2},
      {"config restart" + link, "config restart", "ok", {"done"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun r = Vexcli(c.args + " --json", false);
    EXPECT_EQ(r.rc, c.rc) << r.out;
    nlohmann::json j;
    // The whole output must parse as one JSON object.
    ASSERT_NO_THROW(j = nlohmann::json::parse(r.out)) << r.out;
    EXPECT_EQ(j["command"], c.command);
    EXPECT_EQ(j["result"], c.result) << r.out;
    for (const char* k : c.keys) EXPECT_TRUE(j.contains(k)) << k << "\n" << r.out;
    if (std::string(c.command) == "config write" && c.rc == 0) {
      EXPECT_EQ(j["state"], "$02, Saved");      // written, then stored
      EXPECT_EQ(j["fields"][3]["value"], "3");  // Modbus ID after the caption fields
      EXPECT_EQ(j["channels"].size(), 24u);
    }
    // The only refused case is the write of the file with the out-of-range AlmTim.
    if (c.rc != 0) {
      EXPECT_EQ(j["message"], "Auto Alarm Silence Range Exceed [0~250]");
    }
    // The sleep gives the device time to come back from the restart.
    if (std::string(c.command) == "config restart")
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// A board with a blank stored configuration is read with a warning and written from a model file.
TEST_F(ConfigCli, BlankBoardIsReadWithAWarningAndWritten) {
  const std::string model = (dir / "m.eem").string();
  ASSERT_EQ(Vexcli("config preset T --model vex324 --id 4 -o " + model).rc, 0);
  // Both fills are tried: a stored configuration of all zeros and one of all 0xFFFF words.
  for (const uint16_t fill : {uint16_t{0}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(fill);
    auto dev = vex::emu::MakeDevice(vex::emu::ModelFor("vex324"));
    dev->SetBlankConfig(fill);
    vex::emu::ServerOptions o;
    o.tcpPort = 0;
    // The emulator is local to the iteration and is destroyed at its end.
    vex::emu::EmuServer emu(std::move(dev), o);
    emu.Start();
    std::ofstream((dir / "link.ini").string()) << "[Ports1]\nLabeledEdit34=400\n";
    const std::string link =
        " --ini " + (dir / "link.ini").string() + " --tcp 127.0.0.1:" + std::to_string(emu.TcpPort());
    CliRun r = Vexcli("config read" + link);
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("Warning: the device's stored configuration is out of range: "), std::string::npos)
        << r.out;
    r = Vexcli("config write " + model + link + " --store --json", false);
    EXPECT_EQ(r.rc, 0) << r.out;
    // Parsing with exceptions off gives a discarded value on bad input, so a malformed output
    // fails the assertion below instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    // The write reports a warning because the device's configuration was blank before it; the read
    // after it reports none and shows the Modbus ID 4 from the model file.
    EXPECT_NE(j["warning"], "");
    EXPECT_EQ(j["result"], "ok");
    r = Vexcli("config read" + link + " --json", false);
    const nlohmann::json k = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(k.is_discarded()) << r.out;
    EXPECT_EQ(k["warning"], "");
    EXPECT_EQ(k["fields"][3]["value"], "4");
  }
}

// "show" finds the editor's section in any letter case, as loading does.
TEST_F(ConfigCli, ShowFindsTheSectionInAnyCase) {
  const std::string file = (dir / "case.eem").string();
  // The section name differs from "Vex324cfg1" only in letter case, and the section holds just
  // LabeledEdit10.
  std::ofstream(file) << "[vex324CFG1]\nLabeledEdit10=9\n";
  const CliRun r = Vexcli("config show " + file + " --model vex324");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("Modbus ID <1~31>: 9\n"), std::string::npos) << r.out;
}

}  // namespace
