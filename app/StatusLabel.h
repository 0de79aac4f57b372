// A status line that never changes its window's size: the text is drawn elided to the width the
// layout gives, the whole text is the tool tip (and the hub's log holds every message in full).
#pragma once

#include <QLabel>

namespace vex {

class StatusLabel : public QLabel {
  Q_OBJECT
 public:
  explicit StatusLabel(QWidget* parent = nullptr);
  // The whole text; also the tool tip. Hides QLabel::setText so that the tool tip follows.
  void setText(const QString& text);
  // The text as it is drawn now (elided when the line is too narrow for it).
  QString ShownText() const;
  // The width the line asks for: the same whatever its text.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace vex
