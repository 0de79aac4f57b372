// The boot mixer dialog "Create Bootable Application": three file fields and "Create Mixed Hex
// File", bound to the image store TMixer1. A double click on a field chooses its file; the mix
// runs in the store and the dialog closes after it succeeded. A failure is shown in the dialog's
// own line (and, as every failure, as the hub's last error) and the dialog stays open.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "app/StatusLabel.h"
#include "app/ToolWindow.h"
#include "firmware/Mixer.h"

namespace vex {

class TMain1;

// The store's filter text ("(*.Hex) Hex Files|*.Hex|...": caption, pattern, caption, pattern)
// as a file dialog filter of Qt: one entry per pair, "caption (patterns)"; patterns that lead the
// caption are moved to its end, so that an entry names them once.
QString QtFileFilter(const std::string& filter);

// File dialogs of the boot mixer through Qt's file dialogs.
class QtMixerDialogs : public IMixerDialogs {
 public:
  explicit QtMixerDialogs(QWidget* parent) : parent_(parent) {}
  bool OpenFile(const std::string& filter, std::string& name) override;
  bool SaveFile(const std::string& filter, std::string& name) override;

 private:
  QWidget* parent_;
};

class MixerView : public QDialog {
  Q_OBJECT
 public:
  MixerView(TMixer1& mixer, TMain1& main, QWidget* parent = nullptr);
  ~MixerView() override;
  IToolWindow& Tool() { return tool_; }

  // k = 1 "Bootcode Hex File:", 2 "Firmware Hex File:", 3 "Destination Hex File:"
  QLineEdit* Field(int k) const { return edits_[k - 1]; }
  QLabel* FieldLabel(int k) const { return labels_[k - 1]; }
  QPushButton* MixButton() const { return button_; }
  StatusLabel* Failure() const { return failure_; }  // the last mix's failure; empty after success

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  PlainField& CoreField(int k) const;
  void ShowFields();  // the store's field texts into the edits
  void Create();      // "Create Mixed Hex File"

  TMixer1& mixer_;
  TMain1& main_;
  QtToolWindow tool_;
  QtMixerDialogs dialogs_;
  QLabel* labels_[3] = {};
  QLineEdit* edits_[3] = {};
  QPushButton* button_ = nullptr;
  StatusLabel* failure_ = nullptr;
};

}  // namespace vex
