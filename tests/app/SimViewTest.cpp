// The annunciator simulator windows over the real screens against a simulated device: a panel
// in alarm shows its lamps in the member's layout, clicks reach the device, and the pictures
// are saved for a look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <set>

#include "app/AppWindows.h"
#include "config/IsaMaps.h"
#include "tests/app/AppSupport.h"
#include "tests/monitor/SimRig.h"

namespace vex {
namespace {

using namespace testing_app;

struct PanelCase {
  const char* model;
  const char* sim;
  std::vector<int> alarms;  // windows set abnormal
  int columns;
};

class SimViewTest : public ::testing::TestWithParam<PanelCase> {};

QColor PixelOf(QWidget& top, QWidget& w) {
  const QImage img = top.grab().toImage();
  const QPoint c = w.mapTo(&top, QPoint(3, w.height() / 2));
  return img.pixelColor(c);
}

TEST_P(SimViewTest, PanelInAlarmShowsItsLampsInColumns) {
  App();
  const PanelCase& c = GetParam();
  simtest::SimRig r(c.model);
  TAppWindows windows(*r.in);
  SimView* v = windows.Sim(c.sim);
  ASSERT_NE(v, nullptr);
  TVexSim& s = v->Sim();
  v->Tool().Show();
  v->Tool().StartScan();
  ASSERT_TRUE(v->ScanBox()->isChecked());
  for (int n : c.alarms) r.Emu("set " + std::to_string(n));
  ASSERT_TRUE(r.PollUntil(s, [&] {
    for (int n : c.alarms)
      if (s.States(n)[0] != 'I') return false;
    return true;
  }));
  // the first alarm acknowledged: a steady window beside the flashing ones
  s.LabelX01Click(c.alarms.front());
  ASSERT_TRUE(r.PollUntil(s, [&] { return s.States(c.alarms.front())[1] == '.'; }));
  v->Refresh();
  QApplication::processEvents();
  // columns of the member: distinct left edges of the window lamps
  std::set<int> lefts;
  for (int n = 1; n <= s.Def.Windows; ++n) lefts.insert(v->WindowLamp(n)->mapTo(v, QPoint(0, 0)).x());
  EXPECT_EQ(static_cast<int>(lefts.size()), c.columns);
  EXPECT_EQ(v->WindowLamp(1)->Text(), "01");
  EXPECT_EQ(v->WindowLamp(s.Def.Windows)->Text(), QString("%1").arg(s.Def.Windows, 2, 10, QChar('0')));
  // lamps carry the screen's colours
  for (int n = 1; n <= s.Def.Windows; ++n) {
    EXPECT_EQ(v->WindowLamp(n)->Color(), s.Panel[static_cast<size_t>(n - 1)].Lamp.Color) << n;
    EXPECT_EQ(v->Indicator(n, 0)->Color(), s.Panel[static_cast<size_t>(n - 1)].Ind[0].Color) << n;
  }
  EXPECT_EQ(v->Indicator(1, 6)->toolTip().toStdString(), s.IndHint(6));
  // what is drawn: each window in its colour, an indicator that is on in sky blue
  for (int n : c.alarms) {
    const QColor px = PixelOf(*v, *v->WindowLamp(n));
    const TColor want = v->WindowLamp(n)->Color();
    if (want == clBtnFace) continue;
    EXPECT_EQ(px, QtColor(want, v)) << "window " << n;
  }
  EXPECT_EQ(PixelOf(*v, *v->Indicator(c.alarms.back(), 0)), QColor(0xA6, 0xCA, 0xF0));
  // the window fits the smaller screen
  const QSize hint = v->sizeHint();
  EXPECT_LE(hint.width(), 1366);
  EXPECT_LE(hint.height(), 740);
  SaveShot(*v, std::string(c.sim) + "-alarm");
  // on a real screen (Xvfb): the whole window on the screen, and the screen's picture
  if (QGuiApplication::platformName() == "xcb" && QGuiApplication::primaryScreen()) {
    v->move(0, 0);
    Spin(300);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(v->frameGeometry())) << "window off the screen";
    const QString name = QString("%1-screen-%2x%3").arg(c.sim).arg(screen.width()).arg(screen.height());
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(VEX_BINARY_DIR) + "/shots/" + name + ".png");
  }
}

INSTANTIATE_TEST_SUITE_P(Members, SimViewTest,
                         ::testing::Values(PanelCase{"vex324", "Vex324sim1", {1, 5, 13, 24}, 2},
                                           PanelCase{"vex936", "Vex936sim1", {2, 11, 21, 33, 36}, 4},
                                           PanelCase{"vex308", "Vex308sim1", {3, 8}, 1}),
                         [](const auto& i) { return std::string(i.param.model); });

TEST(SimViewKeys, ButtonsReachTheDeviceAndScanStopsOnHide) {
  App();
  simtest::SimRig r("vex324");
  TAppWindows windows(*r.in);
  SimView* v = windows.Sim("Vex324sim1");
  TVexSim& s = v->Sim();
  v->Tool().Show();
  v->Tool().StartScan();
  r.Emu("set 2");
  ASSERT_TRUE(r.PollUntil(s, [&] { return s.States(2)[1] == 'A'; }));
  v->findChild<QPushButton*>("Button4")->click();  // ACK
  EXPECT_TRUE(r.PollUntil(s, [&] { return s.States(2)[1] == '.'; }));
  v->hide();
  EXPECT_FALSE(s.Scanning());
  EXPECT_FALSE(v->ScanBox()->isChecked());
}

// ---- the hand during a scan ------------------------------------------------------------

size_t LogCount(const TPorts1& p, const std::string& part) {
  size_t n = 0;
  for (const auto& l : p.LogLines) n += l.find(part) != std::string::npos;
  return n;
}

// A mouse press or release in the middle of `w`, queued as the window system delivers it.
void PostMouse(QWidget* w, QEvent::Type type) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QCoreApplication::postEvent(
      w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton,
                         type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

struct ScanningWindow {
  explicit ScanningWindow(const char* model, const char* sim) : r(model), windows(*r.in) {
    // as the program: a transaction processes the window system's events
    r.in->Ports1.ProcessMessages = [] { QCoreApplication::processEvents(); };
    v = windows.Sim(sim);
    v->Tool().Show();
    v->Tool().StartScan();
    r.in->Ports1.CheckBox4 = true;  // every frame in the log
  }
  ~ScanningWindow() { r.in->Ports1.ProcessMessages = nullptr; }
  simtest::SimRig r;
  TAppWindows windows;
  SimView* v = nullptr;
};

TEST(SimViewHand, ClicksDuringAPollReachTheDeviceOnce) {
  App();
  ScanningWindow w("vex324", "Vex324sim1");
  TVexSim& s = w.v->Sim();
  TPorts1& p = w.r.in->Ports1;
  TMain1& m = w.r.in->Main1;
  struct Click {
    const char* widget;
    const char* frame;
  };
  for (const Click c :
       {Click{"LabelX07", "10 00 0F 00 01 02 00 07"}, Click{"Button1", "10 00 0F 00 01 02 00 81"},
        Click{"LabelX12", "10 00 0F 00 01 02 00 0C"}}) {
    SCOPED_TRACE(c.widget);
    QWidget* target = w.v->findChild<QWidget*>(c.widget);
    ASSERT_NE(target, nullptr);
    PostMouse(target, QEvent::MouseButtonPress);
    PostMouse(target, QEvent::MouseButtonRelease);
    s.DoSimul();  // the click arrives during the poll's read
    EXPECT_EQ(LogCount(p, c.frame), 0u);
    for (int i = 0; i < 4; ++i) m.ApplicationEvents1Idle();  // replayed once, then polls
    EXPECT_EQ(LogCount(p, c.frame), 1u);
  }
  // TEST held across polls: pressed during one, released during a later one
  const std::string pressed = "10 00 0F 00 01 02 00 83", released = "10 00 0F 00 01 02 00 85";
  QWidget* test = w.v->findChild<QPushButton*>("Button3");
  ASSERT_NE(test, nullptr);
  PostMouse(test, QEvent::MouseButtonPress);
  s.DoSimul();  // the press arrives during the poll's read
  EXPECT_EQ(LogCount(p, pressed), 0u);
  m.ApplicationEvents1Idle();  // the press replayed
  EXPECT_TRUE(s.TstOnn);
  for (int i = 0; i < 3; ++i) s.DoSimul();  // three polls, each sends it again
  EXPECT_EQ(LogCount(p, pressed), 4u);
  PostMouse(test, QEvent::MouseButtonRelease);
  s.DoSimul();  // the release arrives during the read, before the poll would repeat the key
  EXPECT_FALSE(s.TstOnn);
  EXPECT_EQ(LogCount(p, released), 0u);
  m.ApplicationEvents1Idle();  // the release replayed
  for (int i = 0; i < 2; ++i) s.DoSimul();
  EXPECT_EQ(LogCount(p, pressed), 4u);
  EXPECT_EQ(LogCount(p, released), 1u);
  EXPECT_TRUE(p.Text(TConsoleText::LastError).empty()) << p.Text(TConsoleText::LastError);
}

TEST(SimViewHand, UntickDuringAPollLeavesACleanPanelEveryTime) {
  App();
  for (const char* model : {"vex324", "vex936"}) {
    SCOPED_TRACE(model);
    const std::string sim = std::string(model == std::string("vex324") ? "Vex324" : "Vex936") + "sim1";
    ScanningWindow w(model, sim.c_str());
    TVexSim& s = w.v->Sim();
    TPorts1& p = w.r.in->Ports1;
    w.r.Emu("set 1");
    w.r.Emu("set 5");
    const QList<LampWidget*> lamps = w.v->findChildren<LampWidget*>();
    ASSERT_FALSE(lamps.isEmpty());
    auto clean = [&] {
      for (const LampWidget* l : lamps)
        if (l->objectName().startsWith("LabelX") || l->objectName().startsWith("Ind"))
          if (l->Color() != clBtnFace) return false;
      return true;
    };
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(round);
      if (!w.v->ScanBox()->isChecked()) w.v->ScanBox()->click();  // tick: "Discovery", scanning
      ASSERT_TRUE(s.Scanning());
      s.DoSimul();
      ASSERT_FALSE(clean());  // every window lamp painted by the poll (index 0 is grey)
      QMetaObject::invokeMethod(w.v->ScanBox(), "click", Qt::QueuedConnection);
      s.DoSimul();  // the untick arrives during the poll's read
      EXPECT_FALSE(w.v->ScanBox()->isChecked());
      EXPECT_FALSE(s.Scanning());
      EXPECT_TRUE(clean());
      w.r.in->Main1.ApplicationEvents1Idle();  // the 324 runs its "Discovery" now
      QCoreApplication::processEvents();
      EXPECT_TRUE(clean());
      EXPECT_TRUE(p.Text(TConsoleText::LastError).empty()) << p.Text(TConsoleText::LastError);
    }
  }
}

}  // namespace
}  // namespace vex
