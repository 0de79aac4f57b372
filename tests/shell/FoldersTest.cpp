#include "shell/Folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "comm/LinkIni.h"
#include "shell/Basics.h"

namespace vex {
namespace {

using Env = std::map<std::string, std::string>;

TEnvLookup LookupIn(const Env& env) {
  return [&env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

TEST(Folders, DecidedByTheExecutablesPlaceAndTheEnvironment) {
  using K = TFolders::Kind;
  const struct {
    const char* exeDir;
    Env env;
    K why;
    const char* config;
    const char* data;
  } cases[] = {
      // a build folder or unpacked archive keeps everything beside the program
      {"/home/ann/vexsim/build",
       {{"HOME", "/home/ann"}},
       K::BesideProgram,
       "/home/ann/vexsim/build",
       "/home/ann/vexsim/build"},
      {"/srv/tools/vexsim-2.078", {}, K::BesideProgram, "/srv/tools/vexsim-2.078", "/srv/tools/vexsim-2.078"},
      // names that only begin like the system folders are not installations
      {"/usrlocal/bin", {{"HOME", "/h"}}, K::BesideProgram, "/usrlocal/bin", "/usrlocal/bin"},
      {"/home/opt/bin", {{"HOME", "/h"}}, K::BesideProgram, "/home/opt/bin", "/home/opt/bin"},
      {"/vexsim", {{"HOME", "/h"}}, K::BesideProgram, "/vexsim", "/vexsim"},
      // installed: the XDG folders, falling back to the defaults below HOME
      {"/usr/bin",
       {{"HOME", "/home/ann"}},
       K::Installed,
       "/home/ann/.config/vexsim",
       "/home/ann/.local/share/vexsim"},
      {"/usr/local/bin",
       {{"HOME", "/home/ann/"}},
       K::Installed,
       "/home/ann/.config/vexsim",
       "/home/ann/.local/share/vexsim"},
      {"/opt/vexsim",
       {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data/"}},
       K::Installed,
       "/cfg/vexsim",
       "/data/vexsim"},
      {"/usr/bin/../lib/vexsim",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}},
       K::Installed,
       "/h/.config/vexsim",
       "/d/vexsim"},
      // empty and relative XDG values are ignored
      {"/usr/bin",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel/data"}},
       K::Installed,
       "/h/.config/vexsim",
       "/h/.local/share/vexsim"},
      // VEXSIM_HOME wins for either kind; an empty one is not set
      {"/usr/bin",
       {{"HOME", "/h"}, {"VEXSIM_HOME", "/work/vx"}, {"XDG_CONFIG_HOME", "/cfg"}},
       K::Home,
       "/work/vx",
       "/work/vx"},
      {"/home/ann/build", {{"VEXSIM_HOME", "/work/vx/"}}, K::Home, "/work/vx", "/work/vx"},
      {"/home/ann/build", {{"VEXSIM_HOME", ""}}, K::BesideProgram, "/home/ann/build", "/home/ann/build"},
  };
  for (const auto& c : cases) {
    const TFolders f = FoldersFor(c.exeDir, LookupIn(c.env));
    EXPECT_EQ(f.Why, c.why) << c.exeDir;
    EXPECT_EQ(f.Config, c.config) << c.exeDir;
    EXPECT_EQ(f.Data, c.data) << c.exeDir;
  }
}

TEST(Folders, RelativeHomeIsTakenFromTheCurrentFolder) {
  const Env env{{"VEXSIM_HOME", "scratch"}};
  const TFolders f = FoldersFor("/usr/bin", LookupIn(env));
  EXPECT_EQ(f.Data, (std::filesystem::current_path() / "scratch").string());
  EXPECT_EQ(f.Config, f.Data);
}

TEST(Folders, InstalledWithoutHomeUsesTheAccount) {
  // no HOME: the account's home folder from the password database
  const TFolders f = FoldersFor("/usr/bin", LookupIn(Env{}));
  EXPECT_EQ(f.Why, TFolders::Kind::Installed);
  EXPECT_TRUE(std::filesystem::path(f.Config).is_absolute()) << f.Config;
  EXPECT_EQ(std::filesystem::path(f.Config).filename(), "vexsim");
  EXPECT_EQ(std::filesystem::path(f.Data).parent_path().filename(), "share");
}

// The running program's settings file, data folders and saves follow VEXSIM_HOME.
class HomeFolder : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vexsim-home-" + std::to_string(::getpid())) / "not" / "yet";
  std::string before;  // the caller's own VEXSIM_HOME, put back afterwards
  bool had = false;
  void SetUp() override {
    if (const char* v = std::getenv("VEXSIM_HOME")) {
      had = true;
      before = v;
    }
    ::setenv("VEXSIM_HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    if (had)
      ::setenv("VEXSIM_HOME", before.c_str(), 1);
    else
      ::unsetenv("VEXSIM_HOME");
    std::filesystem::remove_all(dir.parent_path().parent_path());
  }
};

TEST_F(HomeFolder, SettingsAndDataGoThere) {
  EXPECT_EQ(ProgramFolders().Why, TFolders::Kind::Home);
  EXPECT_EQ(IniPathOf("vexsim"), (dir / "vexsim.ini").string());
  // the settings folder is made at the first save
  WriteIniSection(IniPathOf("vexsim"), "Ports1", {{"Baud", "3"}});
  TIniValues v;
  ASSERT_TRUE(ReadIniSection((dir / "vexsim.ini").string(), "Ports1", v));
  EXPECT_EQ(v["Baud"], "3");
  EXPECT_EQ(ForceDir("\\Vex324\\Config"), (dir / "Vex324" / "Config").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Vex324" / "Config"));
}

TEST_F(HomeFolder, UnwritableHomeIsReportedNotIgnored) {
  // a plain file where the folder should be: saves and folders fail with the path named
  std::filesystem::create_directories(dir.parent_path());
  { std::ofstream(dir) << "x"; }
  try {
    ForceDir("\\Vex324");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to create folder " + (dir / "Vex324").string()),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(WriteIniSection(IniPathOf("vexsim"), "Ports1", {{"Baud", "3"}}), Exception);
}

}  // namespace
}  // namespace vex
