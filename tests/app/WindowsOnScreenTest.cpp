// Every window of the start order as a user meets it on a small screen (1366 x 768): opened beside
// the main window where the main window's rules put tool windows, then fed the longest messages
// the program produces (a failing port with a long by-id name, a failed mix of long file names).
// Each window must lie wholly on the screen, must not have grown wider for a message, and must
// not cover a control of the main window where the screen had room for it elsewhere. Under a real
// display with a window manager (scripts/render-windows.sh) every step is saved as a picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MixerView.h"
#include "app/PortsView.h"
#include "app/Program.h"
#include "app/StatusLabel.h"
#include "tests/app/AppSupport.h"

namespace vex {
namespace {

using namespace testing_app;
namespace fs = std::filesystem;

const std::string kLongPort =
    "/dev/serial/by-id/usb-Future_Technology_Devices_International_FT232R_USB_UART_A50285BI-if00-port0";

bool Xcb() { return QGuiApplication::platformName() == "xcb"; }

// Lets the window manager frame and place what was shown, and the windows follow.
void Settle() { Spin(Xcb() ? 100 : 10); }

// Waits until a window just shown has been framed and placed for good (its placement follows the
// window manager's own moves for a short while after the window is first on the screen).
// Without a window manager the frame is known at once and the first place is the last.
void Placed(QWidget& w) {
  for (int k = 0; Xcb() && k < 40 && w.findChild<QObject*>("PlaceAgain", Qt::FindDirectChildrenOnly); ++k)
    Spin(50);
  Settle();
}

// The screen of the check: the display's own under a real display (scripts/render-windows.sh runs
// it at 1366 x 768 and 1600 x 1000), otherwise the 1366 x 768 one of the offscreen pair.
QScreen* SmallScreen() {
  if (Xcb()) return QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry().width() == 1366 && s->geometry().height() == 768) return s;
  return nullptr;
}

std::vector<QRect> ControlsOf(QWidget& main) {
  std::vector<QRect> r;
  for (QWidget* c : main.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QTabBar*>(c) ||
                         qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c);
    if (control && c->isVisible()) r.emplace_back(c->mapToGlobal(QPoint(0, 0)), c->size());
  }
  return r;
}

bool CoversAny(const QRect& w, const std::vector<QRect>& controls) {
  for (const QRect& c : controls)
    if (w.intersects(c)) return true;
  return false;
}

// Whether a window of this size fits somewhere on the area without covering any control.
bool RoomElsewhere(const QSize& size, const QRect& area, const std::vector<QRect>& controls) {
  for (int y = area.top(); y + size.height() <= area.top() + area.height(); y += 4)
    for (int x = area.left(); x + size.width() <= area.left() + area.width(); x += 4)
      if (!CoversAny(QRect(QPoint(x, y), size), controls)) return true;
  return false;
}

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

class WindowsOnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    fs::create_directories(dir);
    // developer mode: the "Vex316" page and the boot mixer are there too
    program = std::make_unique<TProgram>(App(), TStartInfo{(dir / "vexsim").string(), true}, store, desktop,
                                         (dir / "vexsim.ini").string());
  }
  void TearDown() override {
    program.reset();
    fs::remove_all(dir);
  }
  // The longest messages: the hub's status and last error of a port that cannot be opened, the
  // console lines of the RTU tools, the failure of a mix whose files do not exist.
  void FeedLongMessages(const std::string& name) {
    TInstances& in = program->In();
    in.Ports1.ComboBox1 = kLongPort;
    in.Ports1.Mesaj("Searcing COM ports " + kLongPort + ", " + kLongPort);
    in.Ports1.Error("Unable to open " + kLongPort + ": No such file or directory (" + kLongPort + ")");
    if (name == "Rtu3encap1") in.Rtu3encap1.Mesaj("Complete: " + (dir / kLongPort.substr(1)).string());
    if (name == "Rtu3app1") in.Rtu3app1.Mesaj("Complete: " + (dir / kLongPort.substr(1)).string());
    if (name == "Mixer1") {
      for (PlainField* f : {&in.Mixer1.Edit1, &in.Mixer1.Edit2, &in.Mixer1.Edit3})
        f->SetText((dir / kLongPort.substr(1)).string() + ".hex");
      program->Windows().Mixer1().MixButton()->click();
      ASSERT_FALSE(program->Windows().Mixer1().Failure()->text().isEmpty());
    }
    program->Idle().Pass();
    Settle();
  }

  fs::path dir = fs::temp_directory_path() / ("vexsim-onscreen-" + std::to_string(::getpid()));
  MapSettingsStore store;
  NoDesktop desktop;
  std::unique_ptr<TProgram> program;
};

TEST_F(WindowsOnScreenTest, EveryWindowStaysOnTheScreenAtItsSizeAndOffTheMainWindowsControls) {
  QScreen* screen = SmallScreen();
  ASSERT_NE(screen, nullptr) << "no 1366 x 768 screen";
  const QRect area = screen->availableGeometry();
  MainView& main = program->Main1();
  QDir().mkpath(QString(VEX_BINARY_DIR) + "/shots");
  program->Show();
  Settle();
  // the main window where "Detect Target" puts it, and at the screen's top left corner
  const QPoint anchors[] = {area.topLeft() + QPoint(200, 50), area.topLeft()};
  // a model page: its "Fw Upload", "Configuration", "Production" and "Simulator" buttons show
  main.PageControl()->setCurrentIndex(program->In().Main1.PageIndex("Vex324"));
  for (const QPoint& anchor : anchors) {
    main.move(anchor);
    Settle();
    ASSERT_TRUE(area.contains(main.frameGeometry())) << Text(main.frameGeometry());
    for (const std::string& name : program->Windows().Order()) {
      SCOPED_TRACE(name + " beside the main window at " + std::to_string(anchor.x()) + "," +
                   std::to_string(anchor.y()));
      QWidget* w = program->Windows().Window(name);
      ASSERT_NE(w, nullptr);
      IToolWindow* tool = program->In().Main1.Tool(name);
      ASSERT_NE(tool, nullptr);
      // the farthest of the main window's rules: to the right, below
      const QRect m = main.frameGeometry();
      if (name != "Main1") tool->ShowAt(m.left() + m.width() + 5, m.top() + m.height() + 5);
      Placed(*w);
      ASSERT_TRUE(w->isVisible());
      const int startWidth = w->frameGeometry().width();
      FeedLongMessages(name);
      const QRect f = w->frameGeometry();
      EXPECT_TRUE(area.contains(f)) << "not wholly on the screen: " << Text(f) << " on " << Text(area);
      EXPECT_LE(f.width(), startWidth) << "grew for a message";
      // a status line shows what fits; the whole text is its tool tip
      for (StatusLabel* l : w->findChildren<StatusLabel*>())
        if (l->text().contains(QString::fromStdString(kLongPort))) {
          EXPECT_EQ(l->toolTip(), l->text()) << l->objectName().toStdString();
          EXPECT_LT(l->fontMetrics().horizontalAdvance(l->ShownText()),
                    l->fontMetrics().horizontalAdvance(l->text()))
              << "elided: " << l->objectName().toStdString();
        }
      if (name == "Ports1") {
        const StatusPanel* p = program->Windows().Ports1().StatBarPanel();
        EXPECT_EQ(p->toolTip(), p->Text());
        EXPECT_LT(p->ShownText().size(), p->Text().size()) << "elided";
      }
      if (name != "Main1") {
        const std::vector<QRect> controls = ControlsOf(main);
        if (CoversAny(f, controls)) {
          EXPECT_FALSE(RoomElsewhere(f.size(), area, controls))
              << "covers a control of the main window though the screen has room: " << Text(f);
        }
      }
      if (Xcb())
        screen->grabWindow(0).save(QString(VEX_BINARY_DIR) + "/shots/onscreen-" +
                                   QString::number(&anchor - anchors) + "-" + QString::fromStdString(name) +
                                   ".png");
      if (name != "Main1") w->hide();
    }
  }
}

}  // namespace
}  // namespace vex
