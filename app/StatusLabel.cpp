#include "app/StatusLabel.h"

#include <QPainter>
#include <QStyle>

namespace vex {

namespace {
constexpr int cHintChars = 40;  // the width asked for, in average characters
}

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void StatusLabel::setText(const QString& text) {
  if (text == QLabel::text()) return;
  QLabel::setText(text);
  setToolTip(text);
}

QString StatusLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin()));
}

QSize StatusLabel::sizeHint() const {
  const QSize m = minimumSizeHint();
  return {m.width() + fontMetrics().averageCharWidth() * cHintChars, m.height()};
}

QSize StatusLabel::minimumSizeHint() const {
  // one line of text inside the frame (part of the contents margins) and the margin, whatever the text
  const QMargins m = contentsMargins();
  const int edge = 2 * margin();
  return {m.left() + m.right() + edge, m.top() + m.bottom() + edge + fontMetrics().height()};
}

void StatusLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&p, r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(),
                        ShownText(), foregroundRole());
}

}  // namespace vex
