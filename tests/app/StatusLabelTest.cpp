// The status line of the tool windows: whatever its text, it asks for the same size, draws what
// fits (elided) and keeps the whole text as its tool tip.
#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include "app/StatusLabel.h"
#include "tests/app/AppSupport.h"

namespace vex {
namespace {

using namespace testing_app;

TEST(StatusLabel, SizeDoesNotFollowTheText) {
  App();
  QWidget window;
  auto* l = new QVBoxLayout(&window);
  auto* line = new StatusLabel(&window);
  l->addWidget(line);
  window.resize(300, 60);
  window.show();
  Spin(10);
  const QSize hint = line->sizeHint(), minimum = line->minimumSizeHint();
  const QString longText =
      "Error /dev/serial/by-id/usb-Future_Technology_Devices_International_FT232R_USB_UART_"
      "A50285BI-if00-port0 : No such file or directory";
  const struct {
    const char* name;
    QString text;
    bool elided;
  } cases[] = {
      {"empty", "", false},
      {"short", "COM Closed", false},
      {"longer than the window", longText, true},
      {"short again", "Saved /tmp/x.eem", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line->setText(c.text);
    Spin(5);
    EXPECT_EQ(line->text(), c.text);
    EXPECT_EQ(line->toolTip(), c.text) << "the whole text";
    EXPECT_EQ(line->sizeHint(), hint);
    EXPECT_EQ(line->minimumSizeHint(), minimum);
    EXPECT_EQ(window.width(), 300) << "the window keeps its width";
    if (c.elided) {
      EXPECT_NE(line->ShownText(), c.text);
      EXPECT_TRUE(line->ShownText().endsWith(QChar(0x2026))) << line->ShownText().toStdString();
      EXPECT_LE(line->fontMetrics().horizontalAdvance(line->ShownText()), line->contentsRect().width());
    } else {
      EXPECT_EQ(line->ShownText(), c.text);
    }
  }
}

}  // namespace
}  // namespace vex
