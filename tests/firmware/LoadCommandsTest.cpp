// vexcli upload and produce against a simulated board, run as a production line script would:
// the exit codes and what they print.
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/firmware/ProdRig.h"

namespace vex::test {
namespace {

const std::string kCli = std::string(VEX_BINARY_DIR) + "/vexcli";

struct CliRun {
  int rc;
  std::string out, err;
};

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& f) {
  std::ifstream in(f);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs like the runner in the other test file, but stdin is /dev/null, so a command that asks for
// confirmation reads end of input instead of waiting on the test.
CliRun Cli(const std::filesystem::path& dir, const std::string& args) {
  const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
  const int st = std::system((kCli + " " + args + " >'" + out + "' 2>'" + err + "' </dev/null").c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, Slurp(out), Slurp(err)};
}

TEST(LoadCommands, UploadAndProduceExitCodes) {
  if (!std::filesystem::exists(kCli)) GTEST_SKIP() << "vexcli not built";
  ProdRig r("Vex324", {.bootWaitMs = 100, .appStartMs = 300});
  {
    // The device is changed under its own mutex because the emulator uses it concurrently; the
    // zeroed identity makes the first produce run below find the board not yet produced.
    std::lock_guard<std::mutex> lock(r.emu->Dev().Mutex());
    r.emu->Dev().SetIdentity(0, 0, 0);
  }
  // a model file as the Vex324 editor reads it
  std::ofstream(r.modelFile) << "[Vex324cfg1]\nLabeledEdit10=1\nLabeledEdit11=25\nLabeledEdit12=30\n";
  const std::string ini = (r.dir / "cli.ini").string();
  std::ofstream(ini) << "[Ports1]\nLabeledEdit34=400\n";
  // Every case that reaches the emulator appends these options; the one case pointing at port 1
  // gets no connection and must report that nothing was written.
  const std::string link = " --ini '" + ini + "' --tcp 127.0.0.1:" + std::to_string(r.emu->TcpPort());
  // The Ver word's low byte is the model and its high byte the edition: 0x0654 shows as 54.006,
  // and 0x0758 as 58.007, the foreign model that the boot refuses.
  const std::string app7 = r.Firmware(0x0754, 3000), app6 = r.Firmware(0x0654, 3000),
                    app5 = r.Firmware(0x0554), foreign = r.Firmware(0x0758);
  const std::string badModel = (r.dir / "Bad.eem").string();
  // Differs from the model file above only in the non-integer LabeledEdit11.
  std::ofstream(badModel) << "[Vex324cfg1]\nLabeledEdit10=1\nLabeledEdit11=abc\nLabeledEdit12=30\n";
  const std::string plan = " --model-file '" + r.modelFile + "' --log-dir '" + r.dir.string() + "'";
  // stdout and stderr only have to contain outHas and errHas; an empty one always matches.
  const struct {
    std::string args;
    int rc;
    std::string outHas, errHas;
  } cases[] = {
      {"upload '" + app6 + "'" + link, 0,
       "Upload Firmware File=80 Mark=54.006 Complete... Elapsed=", "upload 100%"},
      {"upload '" + app6 + "' --seg 64" + link, 0, "App ID: 54.006", "Uploading Application Size=3008 bytes"},
      {"upload '" + r.dir.string() + "/none.hex'" + link, 2, "", "File does not exist"},
      // the window's compatibility check: a foreign image and an edition the boot revision refuses
      {"upload '" + foreign + "'" + link, 2, "", "Firmware model mismatch. Boot=54.102 File=58.007"},
      {"upload '" + app5 + "'" + link, 2, "", "Firmware version not supported. Boot=54.102 File=54.005"},
      {"upload --json '" + app6 + "'" + link, 0, "\"result\":\"uploaded\"", ""},
      {"upload --json '" + foreign + "'" + link, 2, "\"result\":\"refused\"", "Firmware model mismatch"},
      {"produce --model vex324 --firmware '" + app7 + "'" + plan + link, 0, "Prod ID: 65500\n",
       "Production complete..."},
      {"produce --model vex324 --firmware '" + app7 + "'" + plan + link, 2, "",
       "Target Already Produced\nNothing was written"},
      {"produce --model vex324 --yes --firmware '" + app7 + "'" + plan + link, 0, "Next ID: 65501\n", ""},
      {"produce --model vex324 --yes --firmware '" + app5 + "'" + plan + link, 2, "",
       "Firmware version not supported. Boot=54.102 File=54.005"},
      {"produce --model vex308 --firmware '" + app7 + "'" + plan + link, 2, "", "Target model incompatible"},
      {"produce --model vex324 --firmware '" + app7 + "'" + plan + " --ini '" + ini + "' --tcp 127.0.0.1:1",
       2, "", "Nothing was written"},
      {"produce --model vex324 --yes --json --firmware '" + app7 + "'" + plan + link, 0,
       "\"result\":\"produced\",\"exit\":0", ""},
      // the model file's configuration is refused before the board is flashed
      {"produce --model vex324 --yes --firmware '" + app6 + "' --model-file '" + badModel + "' --log-dir '" +
           r.dir.string() + "'" + link,
       2, "", "'abc' is not a valid integer value, Valid Range:  [3 ~ 250].\nNothing was written"},
      {"upload '" + app6 + "'" + link, 0, "App ID: 54.006", ""},
  };
  // The cases share one board and run in order: the first produce marks it produced, the second,
  // without --yes, is refused, the --yes run goes ahead and reports the next ID, and the last
  // upload leaves edition 6 running for the run below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun run = Cli(r.dir, c.args);
    EXPECT_EQ(run.rc, c.rc) << run.err;
    EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
  }
  // The configuration backup is named after the production ID 65500 and kept under the model's
  // Config folder in the log directory.
  EXPECT_TRUE(std::filesystem::exists(r.dir / "Vex324" / "Config" / "SN65500.eep"));
  // the backup names the program that wrote it, as the window's backups do
  EXPECT_NE(Slurp((r.dir / "Vex324" / "Config" / "SN65500.eep").string())
                .find("\nProgram=" + std::string(cMainCaption) + ", "),
            std::string::npos);

  // what a script reads of a run that went through (the board runs edition 6 from the case above)
  const CliRun run =
      Cli(r.dir, "produce --model vex324 --yes --json --firmware '" + app7 + "'" + plan + link);
  ASSERT_EQ(run.rc, 0) << run.err;
  // parse throws unless stdout holds exactly one JSON document, so with --json no progress text
  // may reach stdout.
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["prod_id"], "65500");
  EXPECT_EQ(j["next_id"], "65501");
  // rfind(prefix, 0) == 0 is a starts-with test; the app_id may carry text after the edition.
  EXPECT_EQ(j["before"]["app_id"].get<std::string>().rfind("54.006", 0), 0u) << j.dump();
  EXPECT_EQ(j["after"]["app_id"].get<std::string>().rfind("54.007", 0), 0u) << j.dump();
  // The production log line starts with 54 followed by the production ID.
  EXPECT_EQ(j["log_line"].get<std::string>().rfind("5465500=", 0), 0u) << j.dump();
  EXPECT_TRUE(std::filesystem::exists(j["backup"].get<std::string>())) << j.dump();
  // The array must match in this order, and a run that completed carries no step key.
  EXPECT_EQ(j["written"],
            nlohmann::json({"firmware", "configuration", "EEPROM", "restart", "backup", "production log"}));
  EXPECT_FALSE(j.contains("step"));
  // Register 13 of the emulated board ends up holding the production ID.
  EXPECT_EQ(r.Reg(13), 65500);
}

}  // namespace
}  // namespace vex::test
