/*
 * Turns the store's filter strings into Qt file filters, opens files through QtMixerDialogs, and
 * builds the three-field mixer dialog. Each edit writes to its PlainField on user edits only
 * (textEdited), so ShowFields can push the store's texts back without echoing them. Double clicks
 * on the edits are caught by the event filter, run the store's handler under main_.Guard and then
 * reload the fields. Create runs the mix, shows a failure's text in the red line and rethrows it,
 * and accepts the dialog only when the store set CloseRequested. The constructor installs dialogs_
 * only if the store has none, and the destructor removes only its own.
 */
#include "app/MixerView.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QStringList>
#include <QVBoxLayout>

#include "shell/Main.h"

namespace vex {

// For example, "(*.hex) Application Files|*.hex|All Files|*.*" gives "Application Files
// (*.hex);;All Files (*.*)". An odd trailing part without a pattern is dropped by the i + 1 bound.
// An empty filter yields no entries and so an empty string.
QString QtFileFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // Qt takes the patterns from the last parenthesised group of an entry, shown after the caption
    QString patterns = parts[i + 1];
    // Semicolon-separated patterns become Qt's space-separated form: "*.hex;*.ihx" becomes "*.hex
    // *.ihx".
    patterns.replace(';', ' ');
    QString caption = parts[i].trimmed();
    // a caption that starts with its own patterns ("(*.hex) Application Files") gets them once, at the end
    if (caption.startsWith('(') && caption.indexOf(')') > 0)
      caption = caption.mid(caption.indexOf(')') + 1).trimmed();
    const QString group = "(" + patterns + ")";
    // A caption that is empty after the cut gives just "(patterns)". A caption already ending in
    // the same group is kept unchanged.
    if (caption.isEmpty())
      entries << group;
    else if (caption.endsWith(group))
      entries << caption;
    else
      entries << caption + " " + group;
  }
  return entries.join(";;");
}

bool QtMixerDialogs::OpenFile(const std::string& filter, std::string& name) {
  // name seeds the dialog's starting file or folder. On cancel the dialog returns an empty string,
  // the call returns false and name keeps its old value.
  const QString f =
      QFileDialog::getOpenFileName(parent_, QString(), QString::fromStdString(name), QtFileFilter(filter));
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

bool QtMixerDialogs::SaveFile(const std::string& filter, std::string& name) {
  const QString f =
      QFileDialog::getSaveFileName(parent_, QString(), QString::fromStdString(name), QtFileFilter(filter));
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

MixerView::MixerView(TMixer1& mixer, TMain1& main, QWidget* parent)
    : QDialog(parent), mixer_(mixer), main_(main), tool_(this), dialogs_(this) {
  setObjectName("Mixer1");
  setWindowTitle("Create Bootable Application");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 12);
  v->setSpacing(2);
  for (int k = 1; k <= 3; ++k) {
    // Field k is edits_[k - 1] and labels_[k - 1]. The label is the edit's buddy.
    PlainField& f = CoreField(k);
    auto* label = new QLabel(QString::fromStdString(f.Caption()), this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString("Edit%1").arg(k));
    edit->setMinimumWidth(420);
    label->setBuddy(edit);
    edit->installEventFilter(this);
    // textEdited fires only for typing, not for setText, so ShowFields does not write back into
    // the store. f refers into mixer_ and stays valid for as long as the store does.
    connect(edit, &QLineEdit::textEdited, this, [&f](const QString& t) { f.SetText(t.toStdString()); });
    labels_[k - 1] = label;
    edits_[k - 1] = edit;
    if (k > 1) v->addSpacing(8);
    v->addWidget(label);
    v->addWidget(edit);
  }
  button_ = new QPushButton("Create Mixed Hex File", this);
  button_->setObjectName("Button1");
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] { Create(); });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(button_);
  row->addStretch(1);
  v->addSpacing(12);
  v->addLayout(row);
  failure_ = new StatusLabel(this);
  failure_->setObjectName("Failure");
  failure_->setStyleSheet("color: rgb(255, 0, 0);");
  v->addSpacing(4);
  v->addWidget(failure_);
  // Only the height is fixed; the dialog can still be widened.
  setFixedHeight(sizeHint().height());

  // An existing dialogs object on the store is kept; this one is only a fallback.
  if (!mixer_.Dialogs) mixer_.Dialogs = &dialogs_;
  ShowFields();
}

MixerView::~MixerView() {
  // The filters are removed while the edits still exist, so none is left pointing at a dialog
  // being destroyed.
  for (QLineEdit* e : edits_) e->removeEventFilter(this);
  if (mixer_.Dialogs == &dialogs_) mixer_.Dialogs = nullptr;
}

PlainField& MixerView::CoreField(int k) const {
  // Any k other than 1 or 2 selects Edit3.
  return k == 1 ? mixer_.Edit1 : k == 2 ? mixer_.Edit2 : mixer_.Edit3;
}

void MixerView::ShowFields() {
  for (int k = 1; k <= 3; ++k) {
    const QString t = QString::fromStdString(CoreField(k).Text());
    if (edits_[k - 1]->text() != t) edits_[k - 1]->setText(t);
  }
}

void MixerView::showEvent(QShowEvent* e) {
  // Each showing starts with an empty failure line. FormShow may change the store's fields before
  // ShowFields copies them in.
  failure_->setText("");
  mixer_.FormShow();
  ShowFields();
  QDialog::showEvent(e);
}

bool MixerView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick) {
    for (int k = 1; k <= 3; ++k) {
      if (watched != edits_[k - 1]) continue;
      main_.Guard([this, k] {
        if (k == 1) mixer_.Edit1DblClick();
        if (k == 2) mixer_.Edit2DblClick();
        if (k == 3) mixer_.Edit3DblClick();
      });
      ShowFields();
      // Returning true consumes the double click, so the edit does not also select a word.
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void MixerView::Create() {
  // Cleared before the mix, so a flag left over from an earlier run cannot close the dialog.
  mixer_.CloseRequested = false;
  failure_->setText("");
  main_.Guard([this] {
    try {
      mixer_.Button1Click();
    } catch (const std::exception& e) {
      // The failure text stays in the dialog's red line while the exception goes on to Guard.
      failure_->setText(QString::fromStdString(e.what()));
      throw;  // on to the program's handler, as every failure
    }
  });
  // Reached only when Guard returns. The flag is reset before accept so the next run starts clear.
  if (mixer_.CloseRequested) {
    mixer_.CloseRequested = false;
    accept();
  }
}

}  // namespace vex
