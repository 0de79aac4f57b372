// Demonstration mode against the real simulated device program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "app/Demo.h"
#include "tests/app/AppSupport.h"

namespace vex {
namespace {

using namespace testing_app;

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // Without the built simulated device program the tests skip rather than fail, and the
    // directory below is made only after that check.
    if (!std::filesystem::exists(emulator)) GTEST_SKIP() << "vexemu is not built in " << VEX_BINARY_DIR;
    std::filesystem::create_directories(dir);
    in = std::make_unique<TInstances>(TStartInfo{(dir / "vexsim").string(), false}, store, desktop,
                                      (dir / "vexsim.ini").string());
    // Each message pass of the hub handles pending Qt events, so they are not held up while the
    // hub waits inside a call.
    in->Ports1.ProcessMessages = [] { QCoreApplication::processEvents(); };
  }
  void TearDown() override {
    in.reset();
    std::filesystem::remove_all(dir);
  }
  std::string emulator = std::string(VEX_BINARY_DIR) + "/vexemu";
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vexsim-demo-" + std::to_string(::getpid()));
  MapSettingsStore store;
  NoDesktop desktop;
  std::unique_ptr<TInstances> in;
};

TEST_F(DemoTest, PointsTheHubAtTheSimulatedDeviceAndEndsIt) {
  qint64 pid = 0;
  {
    DemoDevice demo(*in, QString::fromStdString(emulator));
    const struct {
      const char* model;
      const char* page;
      int botMod;
    } cases[] = {{"vex324", "Vex324", 0x54}, {"vex936", "Vex936", 0x8A}};
    for (const auto& c : cases) {
      // The second pass starts another model on the same DemoDevice without ending the first one
      // explicitly.
      demo.Start(c.model);
      ASSERT_TRUE(demo.Running());
      EXPECT_GT(demo.Port(), 0);
      EXPECT_EQ(in->Ports1.ActivePage, lpNetwork);
      EXPECT_EQ(in->Ports1.LabeledEdit30, "127.0.0.1");
      EXPECT_EQ(in->Ports1.LabeledEdit31, std::to_string(demo.Port()));
      EXPECT_EQ(in->Main1.ActivePage, in->Main1.PageIndex(c.page));
      EXPECT_NE(in->Ports1.Text(TConsoleText::Status).find(std::string("Demonstration device ") + c.model),
                std::string::npos);

      // the link reaches the simulated device and identifies it
      in->Ports1.SetConnectPort(true);
      ASSERT_TRUE(in->Ports1.NetOpn) << in->Ports1.Text(TConsoleText::LastError);
      in->Ports1.Button51Click();
      EXPECT_EQ(in->Ports1.BotMod, c.botMod) << c.model;
      EXPECT_TRUE(in->Ports1.ConnectPortChecked());
    }
    // Read inside the scope, because the DemoDevice ends at its close and its destructor is what
    // must end the process.
    pid = demo.ProcessId();
    ASSERT_GT(pid, 0);
  }
  // kill with signal 0 sends nothing and only checks for the process; a non-zero result means it
  // can no longer be signalled.
  EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the simulated device ended with the demonstration";
  // the settings file keeps the link settings from before the demonstration
  EXPECT_EQ(in->Ports1.ActivePage, lpComm);
  EXPECT_EQ(in->Ports1.LabeledEdit30, "");
  EXPECT_EQ(in->Ports1.LabeledEdit31, "502");
}

TEST_F(DemoTest, RefusesUnknownModelsAndMissingPrograms) {
  DemoDevice demo(*in, QString::fromStdString(emulator));
  try {
    demo.Start("vex999");
    FAIL() << "an unknown model starts nothing";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown demonstration model 'vex999'"), std::string::npos);
  }
  EXPECT_FALSE(demo.Running());
  // The refused model leaves the hub on its serial page, so nothing of the demonstration was
  // applied.
  EXPECT_EQ(in->Ports1.ActivePage, lpComm);

  // A path in the test directory that was never created, so starting the program fails.
  DemoDevice missing(*in, QString::fromStdString((dir / "no-such-vexemu").string()));
  try {
    missing.Start("vex324");
    FAIL() << "a missing program is reported";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to start the simulated device"), std::string::npos)
        << e.what();
  }
  // The failed start leaves the network port at its default of 502.
  EXPECT_EQ(in->Ports1.LabeledEdit31, "502");
}

TEST_F(DemoTest, RenderedDemoWindow) {
  DemoDevice demo(*in, QString::fromStdString(emulator));
  demo.Start("tord48");
  DemoView v(demo, in->Main1);
  // The model box lists page names, so the started model tord48 appears as Tord48.
  EXPECT_EQ(v.ModelBox()->currentText(), "Tord48") << "named as its page";
  EXPECT_NE(v.Info()->text().indexOf(QString::number(demo.Port())), -1);
  EXPECT_NE(v.Info()->text().indexOf("Tord48"), -1);
  // the list names the pages; the device started is the page's model (the first page is vex215)
  const struct {
    const char* page;
    const char* model;
  } cases[] = {{"Vex216", "vex215"}, {"Vald3", "vald3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // Choosing a page name and clicking Start starts that page's model (vex215 for Vex216) and
    // turns the main window to that page.
    v.ModelBox()->setCurrentText(c.page);
    ASSERT_EQ(v.ModelBox()->currentText(), c.page);
    v.StartButton()->click();
    EXPECT_EQ(demo.Model(), c.model);
    EXPECT_EQ(in->Main1.ActivePage, in->Main1.PageIndex(c.page));
  }
  v.show();
  // Lets the shown window lay out and paint before the shot is taken.
  Spin(20);
  SaveShot(v, "demo-window");
}

}  // namespace
}  // namespace vex
