/*
 * Builds a Qt window over a rack simulator screen and keeps it in step with that screen. The
 * constructor lays out the control row and then one of two bodies: the 48 window lamps, or, when
 * an I/O module screen is given, three slot groups. It then installs callbacks on the simulator so
 * it can ask for a repaint, show or hide the window, and request a poll. User actions run through
 * Guard, which calls the simulator inside the main window's guard and then copies the simulator's
 * whole state back into the widgets. The destructor clears those callbacks, which capture this, so
 * the simulator cannot call into a destroyed view.
 */
#include "app/RackSimView.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>

#include "shell/Main.h"

namespace vex {

namespace {

// Zero-pads to at least two digits: 7 gives "07" and 12 gives "12". The width is a minimum, so 100
// stays "100".
QString Two(int n) { return QString("%1").arg(n, 2, 10, QChar('0')); }

}  // namespace

// ---- view ----

RackSimView::RackSimView(TRackSim& sim, TVex733sim1* io, TMain1& main, QWidget* parent)
    : QWidget(parent, Qt::Window), sim_(sim), io_(io), main_(main), tool_(this, *this), prompts_(this) {
  setObjectName(QString::fromStdString(sim.Name));
  setWindowTitle(QString::fromStdString(sim.Caption));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(6, 6, 6, 6);
  l->addWidget(BuildControls());
  // The I/O module's screen decides the body. Stretch factor 1 gives the lamp area all spare
  // height.
  l->addWidget(io ? BuildSlots() : BuildWindows(), 1);
  timeLine_ = new QLineEdit(this);
  timeLine_->setObjectName("Edit1");
  timeLine_->setReadOnly(true);
  timeLine_->setAutoFillBackground(true);
  l->addWidget(timeLine_);
  statusBar_ = new StatusLabel(this);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setFrameShape(QFrame::StyledPanel);
  l->addWidget(statusBar_);

  // The prompts object belongs to the view; the simulator only keeps a pointer, which the
  // destructor resets.
  sim_.Prompts = &prompts_;
  sim_.Changed = [this] { Refresh(); };
  // Showing also raises and activates the window, so a request from the simulator brings it to the
  // front.
  sim_.ShowHook = [this](bool on) {
    if (on) {
      show();
      raise();
      activateWindow();
    } else {
      hide();
    }
  };
  // The simulator's poll requests go through Post, which defers them to the event loop.
  sim_.PostPoll = [this] { Post(); };
  // The first Refresh fills every widget before the simulator reports any change.
  Refresh();
}

RackSimView::~RackSimView() {
  sim_.Changed = nullptr;
  sim_.ShowHook = nullptr;
  sim_.PostPoll = nullptr;
  sim_.Prompts = nullptr;
}

// The posted_ flag merges requests: while a poll is queued, further requests are dropped.
void RackSimView::Post() {
  if (posted_) return;  // one poll message at a time
  posted_ = true;
  // The message is chosen when it is posted: the 48-input module's by its edition.
  auto* vex748 = dynamic_cast<TVex748sim1*>(&sim_);
  const int msg = vex748 ? vex748->PollMessage() : WM_POLL;
  // A queued call runs later from the event loop, never inside the caller that asked for the poll.
  QMetaObject::invokeMethod(
      this,
      [this, vex748, msg] {
        // The flag is cleared before the poll runs, so a request made during the poll queues
        // exactly one more.
        posted_ = false;
        Guard([&] {
          if (vex748)
            vex748->Dispatch(msg);
          else
            sim_.DoSimul();
        });
      },
      Qt::QueuedConnection);
}

void RackSimView::RackTool::StartScan() {
  // Refresh follows so the scan box matches a scan started from the main window.
  v_.sim_.StartScan();
  v_.Refresh();
}

void RackSimView::RackTool::StopScan() {
  v_.sim_.StopScan();
  v_.Refresh();
}

void RackSimView::Guard(const std::function<void()>& f) {
  // The widgets are refreshed after the guarded call, so every click shows whatever f changed.
  main_.Guard(f);
  Refresh();
}

QWidget* RackSimView::BuildControls() {
  auto* w = new QWidget(this);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  scan_ = new QCheckBox("Start Scan", w);
  scan_->setObjectName("CheckBox1");
  // clicked fires only on user clicks and not on setChecked, so Refresh updating the box never
  // re-enters this handler. Checked is stored before CheckBox1Click so the handler reads the new
  // state.
  connect(scan_, &QCheckBox::clicked, this, [this](bool on) {
    sim_.CheckBox1.Checked = on;
    Guard([this] { sim_.CheckBox1Click(); });
  });
  l->addWidget(scan_);
  // Each plain button runs its action through Guard and gets the given object name.
  auto button = [&](const char* caption, const char* name, std::function<void()> f) {
    auto* b = new QPushButton(caption, w);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, f] { Guard(f); });
    l->addWidget(b);
    return b;
  };
  button("Show Events", "Button5", [this] { sim_.ShowEventsClick(); });
  test_ = new QPushButton("LAMP TEST", w);
  test_->setObjectName("Button3");
  // Press and release map to LampTestDown and LampTestUp, so the lamp test lasts only while the
  // button is held.
  connect(test_, &QPushButton::pressed, this, [this] { Guard([this] { sim_.LampTestDown(); }); });
  connect(test_, &QPushButton::released, this, [this] { Guard([this] { sim_.LampTestUp(); }); });
  l->addWidget(test_);
  button("Sync Time", "Button99", [this] { sim_.Button99Click(); });
  button("Erase Events", "Button98", [this] { sim_.Button98Click(); });
  l->addSpacing(12);
  auto lamp = [&](const char* caption) {
    auto* lw = new LampWidget(QString(), QSize(18, 18), w);
    l->addWidget(lw);
    l->addWidget(new QLabel(caption, w));
    return lw;
  };
  status_ = lamp("STATUS");
  power_ = lamp("POWER");
  // The IRIG lamps exist only for the I/O module; Refresh returns before touching them when io_ is
  // null.
  if (io_) {
    irigSync_ = lamp("IrigB Sync");
    irigLock_ = lamp("Irig-B Lock");
  }
  l->addStretch(1);
  return w;
}

QWidget* RackSimView::BuildWindows() {
  auto* g = new QGroupBox("Inputs", this);
  auto* grid = new QGridLayout(g);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  for (int i = 0; i < TRackSim::cInputs; ++i) {
    // Sixteen lamps per row: i = 20 gives row 1, column 4, label "21".
    const int row = i / 16, col = i % 16;
    auto* lw = new LampWidget(Two(i + 1), QSize(40, 32), g);
    lw->setObjectName(QString("Shape%1").arg(i + 1));
    grid->addWidget(lw, row, col, Qt::AlignHCenter);
    inputs_.push_back(lw);
  }
  return g;
}

QWidget* RackSimView::BuildSlots() {
  auto* w = new QWidget(this);
  auto* outer = new QVBoxLayout(w);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  outer->addLayout(row, 1);
  // The lamp vectors are sized first because lamps are stored by channel index rather than
  // appended.
  inputs_.resize(48);
  outputs_.resize(48);
  faults_.resize(48);
  // There are cBoxes Out/T pairs in all: each slot contributes cPerGroup of them.
  out_.resize(TVex733Boxes::cBoxes);
  pul_.resize(TVex733Boxes::cBoxes);
  for (int s = 0; s < TVex733sim1::cSlots; ++s) {
    auto* g = new QGroupBox(QString("Slot %1").arg(s + 1), w);
    auto* grid = new QGridLayout(g);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(1);
    slots_[static_cast<size_t>(s)] = new QLineEdit(g);
    slots_[static_cast<size_t>(s)]->setReadOnly(true);
    slots_[static_cast<size_t>(s)]->setObjectName(QString("Slot%1").arg(s + 1));
    grid->addWidget(slots_[static_cast<size_t>(s)], 0, 0, 1, 6);
    const char* heads[] = {"", "X", "O", "F", "Out", "T"};
    for (int c = 0; c < 6; ++c) grid->addWidget(new QLabel(heads[c], g), 1, c, Qt::AlignHCenter);
    for (int k = 0; k < 16; ++k) {
      // For example, slot 2 (s = 1) at k = 3 gives n = 19, labelled "20".
      const int n = 16 * s + k;  // channel 0..47
      grid->addWidget(new QLabel(Two(n + 1), g), 2 + k, 0, Qt::AlignRight);
      auto lamp = [&](std::vector<LampWidget*>& v, int col) {
        auto* lw = new LampWidget(QString(), QSize(16, 16), g);
        v[static_cast<size_t>(n)] = lw;
        grid->addWidget(lw, 2 + k, col, Qt::AlignHCenter);
      };
      lamp(inputs_, 1);
      lamp(outputs_, 2);
      lamp(faults_, 3);
      // Only the first cPerGroup rows of a slot get boxes. Box index b packs the slots' boxes end
      // to end and differs from channel n: with cPerGroup = 8, s = 1, k = 3 gives b = 11 but n =
      // 19.
      if (k < TVex733Boxes::cPerGroup) {
        const int b = s * TVex733Boxes::cPerGroup + k;
        auto* ob = new QCheckBox(g);
        ob->setObjectName(QString("Out%1").arg(n + 1));
        // The inner [&] lambda reads b and on from the outer lambda. This holds because Guard runs
        // it at once.
        connect(ob, &QCheckBox::clicked, this, [this, b](bool on) { Guard([&] { io_->OutClick(b, on); }); });
        auto* tb = new QCheckBox(g);
        tb->setObjectName(QString("T%1").arg(n + 1));
        connect(tb, &QCheckBox::clicked, this,
                [this, b](bool on) { Guard([&] { io_->PulseClick(b, on); }); });
        grid->addWidget(ob, 2 + k, 4, Qt::AlignHCenter);
        grid->addWidget(tb, 2 + k, 5, Qt::AlignHCenter);
        out_[static_cast<size_t>(b)] = ob;
        pul_[static_cast<size_t>(b)] = tb;
      }
    }
    auto* ov = new QCheckBox(TVex733Boxes::OverrideCaption(s), g);
    ov->setObjectName(QString("Override%1").arg(s + 1));
    // The override has three states; the click handler maps Qt's partial state to Grayed.
    ov->setTristate(true);
    connect(ov, &QCheckBox::clicked, this, [this, s, ov] {
      const Qt::CheckState st = ov->checkState();
      const auto tri = st == Qt::Checked     ? TVex733Boxes::TTri::Checked
                       : st == Qt::Unchecked ? TVex733Boxes::TTri::Unchecked
                                             : TVex733Boxes::TTri::Grayed;
      Guard([&] { io_->OverrideClick(s, tri); });
    });
    // The override box sits below the box rows, spanning the Out and T columns.
    grid->addWidget(ov, 2 + TVex733Boxes::cPerGroup, 4, 1, 2);
    override_[static_cast<size_t>(s)] = ov;
    // Channel rows are 2 to 17, so row 18 takes the group's spare height.
    grid->setRowStretch(18, 1);
    row->addWidget(g);
  }
  auto* barRow = new QHBoxLayout;
  barRow->addWidget(new QLabel("Active Inputs", w));
  bar_ = new QProgressBar(w);
  bar_->setObjectName("ProgressBar1");
  bar_->setRange(0, TRackSim::cInputs);
  // "%v" shows the count of active inputs rather than a percentage.
  bar_->setFormat("%v");
  barRow->addWidget(bar_, 1);
  outer->addLayout(barRow);
  return w;
}

void RackSimView::Refresh() {
  // Every widget is set only when it differs, which avoids redundant repaints and signals on each
  // Refresh.
  if (scan_->isChecked() != sim_.CheckBox1.Checked) scan_->setChecked(sim_.CheckBox1.Checked);
  status_->SetColor(sim_.Status.Color);
  power_->SetColor(sim_.Power.Color);
  // inputs_ holds the 48 window lamps or the 48 slot channels; either way, entry i shows
  // sim_.Inputs[i].
  for (size_t i = 0; i < inputs_.size(); ++i) inputs_[i]->SetColor(sim_.Inputs[i].Color);
  const QString tl = QString::fromStdString(sim_.TimeLine);
  if (timeLine_->text() != tl) timeLine_->setText(tl);
  // The colour is compared with the palette's Base before a new palette is applied.
  const QColor bg = QtColor(sim_.TimeLineColor, this);
  if (timeLine_->palette().color(QPalette::Base) != bg) {
    QPalette p = timeLine_->palette();
    p.setColor(QPalette::Base, bg);
    timeLine_->setPalette(p);
  }
  const QString sb = QString::fromStdString(sim_.StatusText);
  if (statusBar_->text() != sb) statusBar_->setText(sb);
  // An empty style sheet returns the status bar to the default colour.
  const QString sbStyle = sim_.StatusRed ? "color: rgb(255,0,0);" : "";
  if (statusBar_->styleSheet() != sbStyle) statusBar_->setStyleSheet(sbStyle);
  // Everything below exists only in the slot layout, including bar_.
  if (!io_) return;
  irigSync_->SetColor(io_->IrigSync.Color);
  irigLock_->SetColor(io_->IrigLock.Color);
  for (size_t i = 0; i < outputs_.size(); ++i) {
    outputs_[i]->SetColor(io_->Outputs[i].Color);
    faults_[i]->SetColor(io_->Faults[i].Color);
  }
  for (size_t b = 0; b < out_.size(); ++b) {
    if (out_[b]->isChecked() != io_->Boxes.Out[b].Checked) out_[b]->setChecked(io_->Boxes.Out[b].Checked);
    if (pul_[b]->isChecked() != io_->Boxes.Pul[b].Checked) pul_[b]->setChecked(io_->Boxes.Pul[b].Checked);
  }
  for (size_t g = 0; g < override_.size(); ++g) {
    const auto t = io_->Boxes.Override[g];
    // This is the reverse of the click mapping: Grayed and any other value show as partially
    // checked.
    const Qt::CheckState st = t == TVex733Boxes::TTri::Checked     ? Qt::Checked
                              : t == TVex733Boxes::TTri::Unchecked ? Qt::Unchecked
                                                                   : Qt::PartiallyChecked;
    if (override_[g]->checkState() != st) override_[g]->setCheckState(st);
  }
  for (size_t s = 0; s < slots_.size(); ++s) {
    const QString t = QString::fromStdString(io_->Slots[s]);
    if (slots_[s]->text() != t) slots_[s]->setText(t);
  }
  if (bar_->value() != sim_.Active) bar_->setValue(sim_.Active);
}

void RackSimView::showEvent(QShowEvent* e) {
  // Visible is set before the base handler runs.
  sim_.Visible = true;
  QWidget::showEvent(e);
}

void RackSimView::closeEvent(QCloseEvent* e) {
  // FormClose runs inside the guard before the base handler, and Guard refreshes the widgets
  // afterwards.
  Guard([this] { sim_.FormClose(); });
  QWidget::closeEvent(e);
}

}  // namespace vex
