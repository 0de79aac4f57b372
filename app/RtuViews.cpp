/*
 * Provides Qt windows for four RTU tools: the file upload/download manager, the firmware
 * encapsulator, the application file generator and the BRIX-3000 simulator, each mirroring a core
 * object. RtuWindow supplies what they share: the main window reference, file and confirm dialogs,
 * double-click bindings on edits, and the routing of show and hide to each view's Shown and
 * Hidden. Each view builds its widgets and binds edits and buttons to the core's fields and
 * controls. It installs callbacks on the core (Changed, HideWindow, PostPoll, WaitMs, Dialogs) and
 * clears them in its destructor. Refresh copies the core's state into the widgets, setting only
 * what differs. Clicks run through Guarded, which wraps the core call in the main window's guard
 * and then refreshes.
 */
#include "app/RtuViews.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/MixerView.h"  // QtFileFilter
#include "app/Services.h"   // PollEventType
#include "shell/Main.h"

namespace vex {

// ---- shared pieces ----

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Save mode accepts a new name and open mode requires an existing file. Cancel or an empty
// selection returns false and leaves name untouched; otherwise the first selected file is taken.
bool Pick(QWidget* parent, const TFileDialog& d, std::string& name, bool save) {
  QFileDialog dlg(parent, Q(d.Title), Q(d.InitialDir), QtFileFilter(d.Filter));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dlg.setDefaultSuffix(Q(d.DefaultExt));
  dlg.selectFile(Q(d.FileName));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  name = dlg.selectedFiles().first().toStdString();
  return true;
}

// The table is read-only and unselectable, with no headers and 21-pixel rows. There is no vertical
// scroll bar because FitRows sizes the height to hold every row.
QTableWidget* Grid(int rows, int cols, QWidget* parent) {
  auto* t = new QTableWidget(rows, cols, parent);
  t->horizontalHeader()->hide();
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->verticalHeader()->setDefaultSectionSize(21);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return t;
}

// Fits a grid's height to its rows.
void FitRows(QTableWidget* t) {
  // For example, a frame width of 1 and 7 rows of 21 gives 2 + 147, plus any horizontal scroll
  // bar, plus 2, so a height of 151.
  int h = 2 * t->frameWidth();
  for (int r = 0; r < t->rowCount(); ++r) h += t->rowHeight(r);
  if (t->horizontalScrollBar()->isVisible()) h += t->horizontalScrollBar()->height();
  t->setFixedHeight(h + 2);
}

// Column widths of at least the given ones and of their contents; the grid as wide as its columns.
void FitColumns(QTableWidget* t, std::initializer_list<int> widths) {
  // Contents are measured first; each listed column then gets the larger of its minimum and
  // content width + 6. A minimum of 55 with content of 60 gives 66. Only as many columns as widths
  // are given are set.
  t->resizeColumnsToContents();
  int c = 0, w = 2 * t->frameWidth() + 2;
  for (int min : widths) {
    t->setColumnWidth(c, std::max(min, t->columnWidth(c) + 6));
    w += t->columnWidth(c++);
  }
  t->setMinimumWidth(w);
}

void TitleRow(QTableWidget* t, int r) {
  for (int c = 0; c < t->columnCount(); ++c)
    if (auto* i = t->item(r, c)) {
      QFont f = i->font();
      f.setBold(true);
      i->setFont(f);
      i->setBackground(t->palette().button());
    }
}

// The outcome line of a generator: never widens its window, red when it reports a failure.
StatusLabel* OutcomeLabel(QWidget* parent) {
  auto* l = new StatusLabel(parent);
  l->setObjectName("StatusLine");
  return l;
}

}  // namespace

bool QtRtuDialogs::OpenFile(const TFileDialog& d, std::string& name) { return Pick(parent_, d, name, false); }
bool QtRtuDialogs::SaveFile(const TFileDialog& d, std::string& name) { return Pick(parent_, d, name, true); }
// The title comes from the parent window, or is empty without one. Only Yes returns true.
bool QtRtuDialogs::Confirm(const std::string& question) {
  return QMessageBox::question(parent_, parent_ ? parent_->windowTitle() : QString(), Q(question)) ==
         QMessageBox::Yes;
}

void SetTextIf(QLabel* l, const std::string& t) {
  const QString s = Q(t);
  if (l->text() != s) l->setText(s);
}
void SetTextIf(StatusLabel* l, const std::string& t) { l->setText(Q(t)); }
// A generator's outcome line: its core's text, red when it tells of a failure.
void SetOutcome(StatusLabel* l, const std::string& t) {
  // rfind at position 0 is a prefix test: "Error: no file" turns red, but "Done. Error: x" does
  // not.
  const QString red = t.rfind("Error: ", 0) == 0 ? "color: rgb(255, 0, 0);" : "";
  if (l->styleSheet() != red) l->setStyleSheet(red);
  SetTextIf(l, t);
}
void SetTextIf(QLineEdit* e, const std::string& t) {
  const QString s = Q(t);
  if (e->text() != s) e->setText(s);
}
void SetCellIf(QTableWidget* t, int r, int c, const std::string& s) {
  QTableWidgetItem* i = t->item(r, c);
  // A new table starts with null items, so the first call for a cell creates it instead of setting
  // text.
  if (!i) {
    t->setItem(r, c, new QTableWidgetItem(Q(s)));
    return;
  }
  if (i->text() != Q(s)) i->setText(Q(s));
}

// Waits in the event loop, so the window stays responsive and nothing spins.
static void WaitInLoop(int ms) {
  // A local loop runs until the timer quits it, and other events, including user input, are
  // handled while it waits.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// ---- what the windows share ----

RtuWindow::RtuWindow(TMain1& main, const char* name, const char* caption, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), dialogs_(this) {
  setObjectName(name);
  setWindowTitle(caption);
}

RtuWindow::~RtuWindow() {
  // Detaches the filter from every edit that was given a double-click handler.
  for (auto& [w, f] : clicks_) w->removeEventFilter(this);
}

QLineEdit* RtuWindow::BoundEdit(PlainField& f, const char* name, QWidget* parent, std::function<void()> dbl) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  // textEdited fires only on user edits, not on setText, so Refresh writing the field's text back
  // does not echo into the field. The field is captured by reference and must outlive the edit.
  connect(edit, &QLineEdit::textEdited, this, [&f](const QString& t) { f.SetText(t.toStdString()); });
  if (dbl) {
    edit->setToolTip("Double click to choose the file");
    // Only edits with a double-click handler are filtered; eventFilter finds the handler in
    // clicks_.
    edit->installEventFilter(this);
    clicks_.emplace_back(edit, std::move(dbl));
  }
  return edit;
}

void RtuWindow::Guarded(const std::function<void()>& f) {
  main_.Guard(f);
  Refresh();
}

void RtuWindow::showEvent(QShowEvent* e) {
  // The base handler runs before Shown, and Hidden runs before the base hide handler.
  QWidget::showEvent(e);
  Shown();
}

void RtuWindow::hideEvent(QHideEvent* e) {
  Hidden();
  QWidget::hideEvent(e);
}

bool RtuWindow::eventFilter(QObject* watched, QEvent* e) {
  // A double-click on a bound edit runs its handler under Guarded and consumes the event; all
  // other events pass to the base filter.
  if (e->type() == QEvent::MouseButtonDblClick)
    for (auto& [w, f] : clicks_)
      if (w == watched) {
        Guarded(f);
        return true;
      }
  return QWidget::eventFilter(watched, e);
}

// ---- "File Upload / Download Manager" ----

Rtu3fileView::Rtu3fileView(TRtu3file1& fm, TMain1& main, QWidget* parent)
    : RtuWindow(main, "Rtu3file1", TRtu3file1::cCaption, parent), fm_(fm), tool_(this) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 8, 8, 0);
  v->setSpacing(6);

  // names_ is filled in creation order, so index k matches fm_.Names[k]: 0 to 2 upload and 3 to 5
  // download. buttons is indexed from the group's first row.
  auto files = [&](const char* title, int first, TControl* buttons) {
    auto* g = new QGroupBox(title, this);
    auto* grid = new QGridLayout(g);
    grid->setColumnStretch(1, 1);
    for (int k = first; k < first + 3; ++k) {
      PlainField& f = fm_.Names[static_cast<size_t>(k)];
      auto* label = new QLabel(Q(f.Caption()), g);
      auto* edit = BoundEdit(f, TRtu3file1::NameKey(k), g, [this, k] { fm_.SelectName(k); });
      edit->setMinimumWidth(360);
      label->setBuddy(edit);
      names_.push_back(edit);
      grid->addWidget(label, k - first, 0);
      grid->addWidget(edit, k - first, 1);
      grid->addWidget(Bind(buttons[k - first]), k - first, 2);
    }
    v->addWidget(g);
  };
  files("Upload (PC to device)", 0, fm_.UploadButton);
  files("Download (device to PC)", 3, fm_.DownloadButton);

  // Seven rows and nine columns match the fm_.Cells that Refresh copies.
  table_ = Grid(7, 9, this);
  table_->setObjectName("StringGrid1");
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->addWidget(table_);

  auto* row = new QHBoxLayout;
  row->addWidget(Bind(fm_.CheckFilesButton));
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("Cancel");
  // Cancel calls the core directly, outside Guarded, so it neither takes the guard nor refreshes.
  connect(cancel_, &QPushButton::clicked, this, [this] { fm_.Cancel(); });
  row->addWidget(cancel_);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(true);
  row->addWidget(progress_, 1);
  v->addLayout(row);

  auto* erase = new QGroupBox("Device", this);
  auto* eg = new QGridLayout(erase);
  // The six erase buttons fill two rows of three: k = 4 lands at row 1, column 1.
  for (int k = 0; k < 6; ++k) eg->addWidget(Bind(fm_.EraseButton[k]), k / 3, k % 3);
  TControl* sys[] = {&fm_.SafeMode, &fm_.Reboot, &fm_.RestartPipes, &fm_.RestartNetwork};
  // The four system controls start at row 2: k = 3 lands at row 3, column 0. Encap and App fill
  // the rest of row 3.
  for (int k = 0; k < 4; ++k) eg->addWidget(Bind(*sys[k]), 2 + k / 3, k % 3);
  encap_ = new QPushButton("Encap Modul Files", erase);
  app_ = new QPushButton("Rtu Application File", erase);
  connect(encap_, &QPushButton::clicked, this, [this] { Guarded([this] { fm_.EncapClick(); }); });
  connect(app_, &QPushButton::clicked, this, [this] { Guarded([this] { fm_.AppClick(); }); });
  eg->addWidget(encap_, 3, 1);
  eg->addWidget(app_, 3, 2);
  v->addWidget(erase);

  status_ = new StatusLabel(this);
  status_->setObjectName("StatusLine");
  v->addWidget(status_);
  auto* bar = new QStatusBar(this);
  link_ = new StatusLabel(bar);
  bar->addWidget(link_, 1);
  v->addWidget(bar);

  // Dialogs set elsewhere are kept; the destructor resets the pointer only if it is still this
  // view's.
  if (!fm_.Dialogs) fm_.Dialogs = &dialogs_;
  // The core's waits run through the event loop, so the window keeps repainting during them.
  fm_.WaitMs = WaitInLoop;
  fm_.Changed = [this] { Refresh(); };
  fm_.HideWindow = [this] { hide(); };
  // Refresh runs first so every cell item exists before the sample texts are placed in row 1.
  Refresh();
  // the file table's widths (100, 55 ... 80, 80, 55, 130), widened where this font needs more
  for (int c = 1; c <= 8; ++c)
    table_->setItem(1, c, new QTableWidgetItem(c == 8 ? "2099/12/31 23:59:59" : "$FFFFFFFF"));
  // The sample texts in row 1 are the widest a cell should need, so resizeColumnsToContents
  // measures them.
  FitColumns(table_, {100, 55, 55, 55, 55, 80, 80, 55, 130});
  // The samples are cleared; the next Refresh refills row 1 from the core.
  for (int c = 1; c <= 8; ++c) table_->item(1, c)->setText("");
  // Rows are fitted after the columns, so the scroll bar check sees the final widths.
  FitRows(table_);
}

Rtu3fileView::~Rtu3fileView() {
  if (fm_.Dialogs == &dialogs_) fm_.Dialogs = nullptr;
  fm_.Changed = nullptr;
  fm_.HideWindow = nullptr;
  fm_.WaitMs = nullptr;
}

QPushButton* Rtu3fileView::Bind(TControl& c) {
  auto* b = new QPushButton(Q(c.Caption), this);
  b->setObjectName(Q(c.Caption));
  b->setAutoDefault(false);
  // Each button is named after its caption. buttons_ records it for Button lookup and for enabling
  // in Refresh.
  connect(b, &QPushButton::clicked, this, [this, &c] { Guarded([&c] { c.Click(); }); });
  buttons_.emplace_back(&c, b);
  return b;
}

// This is a linear search that returns null for a control that was never bound.
QPushButton* Rtu3fileView::Button(const TControl& c) const {
  for (const auto& [ctl, b] : buttons_)
    if (ctl == &c) return b;
  return nullptr;
}

void Rtu3fileView::Refresh() {
  for (int k = 0; k < 6; ++k)
    SetTextIf(names_[static_cast<size_t>(k)], fm_.Names[static_cast<size_t>(k)].Text());
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 9; ++c) SetCellIf(table_, r, c, fm_.Cells[r][c]);
  TitleRow(table_, 0);
  for (const auto& [ctl, b] : buttons_) {
    // All bound buttons share one enabled state.
    b->setEnabled(fm_.ButtonsEnabled());
    bool visible = true;
    for (int k = 0; k < 6; ++k)
      if (ctl == &fm_.EraseButton[k] && cRtuErases[k].Privileged) visible = fm_.EraseFlashVisible();
    // isVisibleTo(this) gives the intended state even while the window itself is hidden.
    if (b->isVisibleTo(this) != visible) b->setVisible(visible);
  }
  cancel_->setEnabled(fm_.CancelEnabled());
  // Encap and App are shown or hidden together, and only encap_ is checked.
  if (encap_->isVisibleTo(this) != fm_.GeneratorsVisible()) {
    encap_->setVisible(fm_.GeneratorsVisible());
    app_->setVisible(fm_.GeneratorsVisible());
  }
  // The maximum is kept at least 1: a range of 0 to 0 would turn the bar into a busy indicator.
  const int max = static_cast<int>(std::max<uint32_t>(fm_.ProgressMax, 1));
  if (progress_->maximum() != max) progress_->setMaximum(max);
  if (progress_->value() != static_cast<int>(fm_.ProgressPos))
    progress_->setValue(static_cast<int>(fm_.ProgressPos));
  SetTextIf(status_, fm_.StatusLine);
  SetTextIf(link_, fm_.LinkStatus);
  const QString style = fm_.LinkRed ? "color: #c00000;" : "";
  if (link_->styleSheet() != style) link_->setStyleSheet(style);
}

// The zero-delay timer runs FormShow from the event loop after the show event returns, so the
// window appears first.
void Rtu3fileView::Shown() {
  // the first showing reads the settings and the file table; a device that does not answer is
  // reported like every other failure
  QTimer::singleShot(0, this, [this] { Guarded([this] { fm_.FormShow(); }); });
}

void Rtu3fileView::Hidden() {
  // There is no Refresh here, since the window is going away.
  main_.Guard([this] { fm_.FormHide(); });
}

void Rtu3fileView::Tool_::DoIdle() {
  // The core's idle turn always runs; the widgets are refreshed only while the window is visible.
  v_->fm_.DoIdle();
  if (v_->isVisible()) v_->Refresh();
}

void Rtu3fileView::Tool_::Show() {
  // to the right of the main window: 8 pixels beside its right edge, 65 below its top
  if (!v_->isVisible())
    if (IToolWindow* m = v_->main_.Tool("Main1")) {
      const TBounds b = m->Bounds();
      // For example, a main window at left 100, width 800 and top 50 puts this one at 908, 115.
      MoveTo(b.Left + b.Width + 8, b.Top + 65);  // kept wholly on the main window's screen
    }
  QtToolWindow::Show();
}

// ---- "Rtu3 Modul Firmware Encapsulator" ----

Rtu3encapView::Rtu3encapView(TRtu3encap1& enc, TMain1& main, QWidget* parent)
    : RtuWindow(main, "Rtu3encap1", TRtu3encap1::cCaption, parent), enc_(enc), tool_(this) {
  auto* v = new QVBoxLayout(this);
  auto* g = new QGroupBox("Modul Firmware Files", this);
  auto* grid = new QGridLayout(g);
  grid->setColumnStretch(2, 1);
  files_.resize(9);
  ticks_.resize(9);
  for (int row = 0; row < 9; ++row) {
    // cEncapShown gives the processing index for each display row. Widgets are stored at that
    // index, so files_[k] and ticks_[k] match enc_.Files[k] and enc_.Ticks[k] whatever the display
    // order.
    const auto k = static_cast<size_t>(cEncapShown[static_cast<size_t>(row)]);  // processing index
    auto* tick = new QCheckBox(g);
    tick->setObjectName(QString("CheckBox%1").arg(k));
    auto* label = new QLabel(Q(cEncapRows[k].Caption), g);
    const std::string key = "LabeledEdit" + std::to_string(k);
    auto* edit =
        BoundEdit(enc_.Files[k], key.c_str(), g, [this, k] { enc_.FileDblClick(static_cast<int>(k)); });
    // toggled also fires on Refresh's setChecked, which writes back the value that was just read.
    connect(tick, &QCheckBox::toggled, this, [this, k](bool on) { enc_.Ticks[k] = on; });
    files_[k] = edit;
    ticks_[k] = tick;
    grid->addWidget(tick, row, 0);
    grid->addWidget(label, row, 1);
    grid->addWidget(edit, row, 2);
  }
  v->addWidget(g);
  auto* og = new QGroupBox("Output", this);
  auto* ol = new QVBoxLayout(og);
  ol->addWidget(new QLabel(Q(enc_.Output.Caption()), og));
  output_ = BoundEdit(enc_.Output, "LabeledEdit50", og, [this] { enc_.OutputDblClick(); });
  ol->addWidget(output_);
  v->addWidget(og);
  v->addStretch(1);
  process_ = new QPushButton("Process Files", this);
  process_->setObjectName("Button1");
  connect(process_, &QPushButton::clicked, this, [this] { Guarded([this] { enc_.ProcessFiles(); }); });
  auto* row = new QHBoxLayout;
  status_ = OutcomeLabel(this);  // the outcome of "Process Files", beside the button
  row->addWidget(status_, 1);
  row->addWidget(process_);
  v->addLayout(row);
  if (!enc_.Dialogs) enc_.Dialogs = &dialogs_;
  // The width is at least 711 and the height fixed at 585. The stored enc_.Width is restored, but
  // never below 711.
  setMinimumWidth(711);
  setFixedHeight(585);
  resize(std::max(711, enc_.Width), 585);
  Refresh();
}

Rtu3encapView::~Rtu3encapView() {
  if (enc_.Dialogs == &dialogs_) enc_.Dialogs = nullptr;
}

void Rtu3encapView::Refresh() {
  for (size_t k = 0; k < 9; ++k) {
    SetTextIf(files_[k], enc_.Files[k].Text());
    if (ticks_[k]->isChecked() != enc_.Ticks[k]) ticks_[k]->setChecked(enc_.Ticks[k]);
  }
  SetTextIf(output_, enc_.Output.Text());
  SetOutcome(status_, enc_.StatusLine);
}

void Rtu3encapView::Shown() {
  main_.Guard([this] { enc_.FormShow(); });
  // Width is applied again after FormShow, which may have changed enc_.Width.
  resize(std::max(711, enc_.Width), 585);
  if (IToolWindow* m = main_.Tool("Main1")) {  // placed at its size, wholly on the main window's screen
    const TBounds b = m->Bounds();
    // A temporary QtToolWindow over this window is used only to move it.
    QtToolWindow(this).MoveTo(b.Left, b.Top + 65);
  }
  Refresh();
}

void Rtu3encapView::Hidden() {
  // The width is stored before FormHide, so FormHide sees the current size.
  enc_.Width = width();
  main_.Guard([this] { enc_.FormHide(); });
}

// ---- "Rtu3 Application File Generator" ----

Rtu3appView::Rtu3appView(TRtu3app1& app, TMain1& main, QWidget* parent)
    : RtuWindow(main, "Rtu3app1", TRtu3app1::cCaption, parent), app_(app), tool_(this) {
  auto* v = new QVBoxLayout(this);
  auto* g = new QGroupBox("File Locations", this);
  auto* gl = new QVBoxLayout(g);
  // Each field is a caption label above an edit that is at least 520 wide and chooses a file on
  // double-click.
  auto field = [&](PlainField& f, const char* name, std::function<void()> dbl) {
    gl->addWidget(new QLabel(Q(f.Caption()), g));
    QLineEdit* edit = BoundEdit(f, name, g, std::move(dbl));
    edit->setMinimumWidth(520);
    gl->addWidget(edit);
    return edit;
  };
  firmware_ = field(app_.Firmware, "LabeledEdit1", [this] { app_.FirmwareDblClick(); });
  output_ = field(app_.Output, "LabeledEdit50", [this] { app_.OutputDblClick(); });
  v->addWidget(g);
  process_ = new QPushButton("Process Files", this);
  process_->setObjectName("Button1");
  connect(process_, &QPushButton::clicked, this, [this] { Guarded([this] { app_.ProcessFiles(); }); });
  auto* row = new QHBoxLayout;
  status_ = OutcomeLabel(this);  // the outcome of "Process Files", beside the button
  row->addWidget(status_, 1);
  row->addWidget(process_);
  v->addLayout(row);
  if (!app_.Dialogs) app_.Dialogs = &dialogs_;
  Refresh();
}

Rtu3appView::~Rtu3appView() {
  if (app_.Dialogs == &dialogs_) app_.Dialogs = nullptr;
}

void Rtu3appView::Refresh() {
  SetTextIf(firmware_, app_.Firmware.Text());
  SetTextIf(output_, app_.Output.Text());
  SetOutcome(status_, app_.StatusLine);
}

void Rtu3appView::Shown() {
  main_.Guard([this] { app_.FormShow(); });
  Refresh();
}

void Rtu3appView::Hidden() {
  main_.Guard([this] { app_.FormHide(); });
}

// ---- "BRIX-3000 Simulator" ----

Rtu3simView::Rtu3simView(TRtu3sim1& sim, TMain1& main, QWidget* parent)
    : RtuWindow(main, "Rtu3sim1", TRtu3sim1::cCaption, parent), sim_(sim), tool_(this) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 8, 8, 0);
  auto* top = new QHBoxLayout;
  fields_.resize(cRtu3FieldCount);
  QGroupBox* group = nullptr;
  QGridLayout* grid = nullptr;
  QVBoxLayout* right = nullptr;
  int row = 0;
  // three columns: status | timing and network | keys and commands
  for (int i = 0; i < cRtu3FieldCount; ++i) {
    // A new group box starts whenever the caption group changes. A group that appears again after
    // another gets a second box, so fields must be listed group by group.
    if (!group || group->title() != cRtu3Fields[i].Group) {
      // The row after the previous group's last field takes that group's spare height.
      if (grid) grid->setRowStretch(row, 1);
      group = new QGroupBox(cRtu3Fields[i].Group, this);
      grid = new QGridLayout(group);
      grid->setVerticalSpacing(3);
      grid->setColumnStretch(1, 1);
      row = 0;
      // The first group fills the left column and later groups stack in the right one.
      if (i == 0) {
        top->addWidget(group, 1);
      } else {
        if (!right) {
          right = new QVBoxLayout;
          top->addLayout(right, 1);
        }
        right->addWidget(group);
      }
    }
    auto* e = new QLineEdit(group);
    e->setReadOnly(true);
    e->setObjectName(cRtu3Fields[i].Key);
    e->setMinimumWidth(230);
    fields_[static_cast<size_t>(i)] = e;
    grid->addWidget(new QLabel(cRtu3Fields[i].Caption, group), row, 0);
    grid->addWidget(e, row++, 1);
  }
  grid->setRowStretch(row, 1);
  // keys, test outputs and commands
  auto* keys = new QGroupBox("Keys and Commands", this);
  auto* kg = new QGridLayout(keys);
  kg->setVerticalSpacing(4);
  TControl* k1[] = {&sim_.Ack, &sim_.Reset, &sim_.HornOff, &sim_.HornOn};
  // Ack, Reset, Horn Off and Horn On form a 2-by-2 block in rows 0 and 1.
  for (int k = 0; k < 4; ++k) kg->addWidget(Bind(*k1[k], keys), k / 2, k % 2);
  // Held buttons click one control on press and the paired Up control on release.
  kg->addWidget(BindHeld(sim_.TestHorn, sim_.TestHornUp, keys), 2, 0);
  kg->addWidget(BindHeld(sim_.TestBell, sim_.TestBellUp, keys), 2, 1);
  kg->addWidget(BindHeld(sim_.TestFault, sim_.TestFaultUp, keys), 3, 0);
  kg->addWidget(Bind(sim_.SetTime, keys), 3, 1);
  TControl* k3[] = {&sim_.RestartNetwork, &sim_.SafeMode, &sim_.RestartPipes, &sim_.Reboot};
  // The four system commands take rows 4 and 5.
  for (int k = 0; k < 4; ++k) kg->addWidget(Bind(*k3[k], keys), 4 + k / 2, k % 2);
  kg->setRowStretch(7, 1);
  scan_ = new QCheckBox("Start Scan", keys);
  scan_->setObjectName("CheckBox1");
  connect(scan_, &QCheckBox::clicked, this, [this](bool on) {
    // Checked is stored before Click so the control's handler reads the new state.
    sim_.CheckBox1.Checked = on;
    main_.Guard([this] { sim_.CheckBox1.Click(); });
    Refresh();
  });
  kg->addWidget(scan_, 6, 0);
  top->addWidget(keys);
  v->addLayout(top);

  auto* sg = new QGroupBox("Network Sockets", this);
  auto* sl = new QVBoxLayout(sg);
  // There is one title row plus one row per socket.
  sockets_ = Grid(cRtu3Sockets + 1, 9, sg);
  sockets_->setObjectName("StringGrid1");
  sockets_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sl->addWidget(sockets_);
  v->addWidget(sg);
  auto* bar = new QStatusBar(this);
  link_ = new StatusLabel(bar);
  bar->addWidget(link_, 1);
  v->addWidget(bar);

  if (!sim_.Dialogs) sim_.Dialogs = &dialogs_;
  sim_.PostPoll = [this] {
    // polled_ merges requests; event() clears it when the poll runs.
    if (polled_) return;  // one poll at a time
    polled_ = true;
    QCoreApplication::postEvent(this, new QEvent(PollEventType()));
  };
  sim_.HideWindow = [this] { hide(); };
  sim_.Changed = [this] { Refresh(); };
  Refresh();
  // Columns are fitted after Refresh, so they measure the socket texts already present.
  FitColumns(sockets_, {70, 170, 85, 70, 70, 110, 70, 90, 90});
  FitRows(sockets_);
}

Rtu3simView::~Rtu3simView() {
  if (sim_.Dialogs == &dialogs_) sim_.Dialogs = nullptr;
  sim_.PostPoll = nullptr;
  sim_.HideWindow = nullptr;
  sim_.Changed = nullptr;
}

QPushButton* Rtu3simView::Bind(TControl& c, QWidget* parent) {
  auto* b = new QPushButton(Q(c.Caption), parent);
  b->setObjectName(Q(c.Caption));
  b->setAutoDefault(false);
  connect(b, &QPushButton::clicked, this, [this, &c] { Guarded([&c] { c.Click(); }); });
  buttons_.emplace_back(&c, b);
  return b;
}

QPushButton* Rtu3simView::BindHeld(TControl& down, TControl& up, QWidget* parent) {
  auto* b = new QPushButton(Q(down.Caption), parent);
  b->setObjectName(Q(down.Caption));
  b->setAutoDefault(false);
  // Held buttons use main_.Guard without a Refresh. Only the down control is recorded, so Button
  // for an Up control returns null.
  connect(b, &QPushButton::pressed, this, [this, &down] { main_.Guard([&down] { down.Click(); }); });
  connect(b, &QPushButton::released, this, [this, &up] { main_.Guard([&up] { up.Click(); }); });
  buttons_.emplace_back(&down, b);
  return b;
}

QPushButton* Rtu3simView::Button(const TControl& c) const {
  for (const auto& [ctl, b] : buttons_)
    if (ctl == &c) return b;
  return nullptr;
}

void Rtu3simView::Refresh() {
  for (int i = 0; i < cRtu3FieldCount; ++i) SetTextIf(fields_[static_cast<size_t>(i)], sim_.Field[i]);
  for (int r = 0; r <= cRtu3Sockets; ++r)
    for (int c = 0; c < 9; ++c) SetCellIf(sockets_, r, c, sim_.Sockets[r][c]);
  TitleRow(sockets_, 0);
  // The box follows the core's StartScan rather than CheckBox1.Checked.
  if (scan_->isChecked() != sim_.StartScan) scan_->setChecked(sim_.StartScan);
  SetTextIf(link_, sim_.LinkStatus);
  const QString style = sim_.LinkRed ? "color: #c00000;" : "";
  if (link_->styleSheet() != style) link_->setStyleSheet(style);
}

bool Rtu3simView::event(QEvent* e) {
  if (e->type() == PollEventType()) {
    // The flag is cleared before DoSimul, so a poll requested during it posts exactly one more
    // event.
    polled_ = false;
    main_.Guard([this] { sim_.DoSimul(); });
    Refresh();
    return true;
  }
  return QWidget::event(e);
}

void Rtu3simView::Tool_::AppIdle() { v_->sim_.AppIdle(); }
void Rtu3simView::Tool_::Show() {
  // under the main window
  if (!v_->isVisible())
    if (IToolWindow* m = v_->main_.Tool("Main1")) {
      const TBounds b = m->Bounds();
      // The window is placed 5 pixels under the main window: top 50 with height 600 gives y = 655.
      MoveTo(b.Left, b.Top + b.Height + 5);  // kept wholly on the main window's screen
    }
  QtToolWindow::Show();
}
void Rtu3simView::Tool_::StartScan() {
  // A no-op when already scanning; otherwise it sets Checked and fires Click just as a user click
  // on the box would.
  if (v_->sim_.StartScan) return;
  v_->sim_.CheckBox1.Checked = true;
  v_->main_.Guard([this] { v_->sim_.CheckBox1.Click(); });
  v_->Refresh();
}
void Rtu3simView::Tool_::StopScan() {
  if (!v_->sim_.StartScan) return;
  v_->sim_.CheckBox1.Checked = false;
  v_->main_.Guard([this] { v_->sim_.CheckBox1.Click(); });
  v_->Refresh();
}

}  // namespace vex
