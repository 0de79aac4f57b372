/*
 * Runs a simulated device as a child process and points the hub's link settings at it. Start
 * launches the emulator and reads from its output the TCP port and the pseudo-terminal it opened.
 * It then snapshots the Ports1 settings, only on the first start, writes the local address and
 * lists the pseudo-terminal among serial ports. Stop ends the child and drops those ports, and the
 * destructor calls Stop and then RestoreSettings, which writes the snapshot back. DemoView lets
 * the operator pick a model, restart the device and see where it runs.
 */
#include "app/Demo.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QStandardPaths>
#include <csignal>

namespace vex {

const std::vector<std::pair<std::string, std::string>>& DemoDevice::Models() {
  // Each entry pairs the emulator's --model key with the main window's page name for that model.
  // Start validates against this list and DemoView fills its combo box from it.
  static const std::vector<std::pair<std::string, std::string>> v = {
      {"vex215", "Vex216"}, {"vex216", "Vex216v2"}, {"vex308", "Vex308"}, {"vex316", "Vex316"},
      {"vex324", "Vex324"}, {"vex924", "Vex924"},   {"vex932", "Vex932"}, {"vex936", "Vex936"},
      {"tord48", "Tord48"}, {"vald3", "Vald3"},     {"brix3", "Brix3"}};
  return v;
}

QString DemoDevice::DefaultEmulator() {
  const QString beside = QCoreApplication::applicationDirPath() + "/vexemu";
  if (QFileInfo(beside).isExecutable()) return beside;
  const QString onPath = QStandardPaths::findExecutable("vexemu");
  return onPath.isEmpty() ? beside : onPath;  // the start names the missing program beside this one
}

DemoDevice::DemoDevice(TInstances& in, QString emulator) : in_(in), emulator_(std::move(emulator)) {
  // the child goes when this program goes, also when it ends abnormally
#ifdef __linux__
  proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
  // output after the start line is read and dropped so that the child never blocks on it
  QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] {
    // While port_ is -1, Start reads the lines itself; after that, output is only drained here.
    if (port_ >= 0) proc_.readAllStandardOutput();
  });
  QObject::connect(&proc_, &QProcess::readyReadStandardError, [this] {
    if (port_ >= 0) proc_.readAllStandardError();
  });
}

DemoDevice::~DemoDevice() {
  Stop();
  RestoreSettings();
}

// The settings that point at the device are cleared even when no child runs. A running child gets
// two seconds to end after terminate, then it is killed.
void DemoDevice::Stop() {
  in_.Ports1.SimulatedPorts.clear();
  pty_.clear();
  port_ = -1;
  if (proc_.state() == QProcess::NotRunning) return;
  proc_.terminate();
  if (!proc_.waitForFinished(2000)) {
    proc_.kill();
    proc_.waitForFinished(2000);
  }
}

void DemoDevice::RestoreSettings() {
  // Writes the snapshot back only when one is held, then drops it, so the next Start takes a fresh
  // one.
  if (!saved_) return;
  in_.Ports1.ActivePage = page_;
  in_.Ports1.LabeledEdit30 = ip_;
  in_.Ports1.LabeledEdit31 = port_text_;
  in_.Ports1.ComboBox1 = serialPort_;
  in_.Ports1.ComboBox2 = baud_;
  in_.Ports1.ComboBox3 = parity_;
  in_.Ports1.LabeledEdit1 = serialNode_;
  saved_ = false;
}

void DemoDevice::Start(const std::string& model) {
  bool known = false;
  std::string page;
  for (const auto& [key, p] : Models())
    if (key == model) {
      known = true;
      page = p;
    }
  if (!known) {
    std::string keys;
    // Lists every key from Models() for the error, as "vex215, vex216, ...".
    for (const auto& m : Models()) keys += (keys.empty() ? "" : ", ") + m.first;
    throw Exception("Unknown demonstration model '" + model + "' (one of " + keys + ")");
  }

  // An open link is closed before the old child is stopped.
  if (in_.Ports1.ConnectPortChecked()) in_.Ports1.SetConnectPort(false);
  Stop();
  port_ = -1;
  // With "--tcp 0", the emulator picks the port and reports it on its output.
  proc_.start(emulator_, {"--model", QString::fromStdString(model), "--tcp", "0", "--bind", "127.0.0.1",
                          "--serial", "--baud", cBaudText[cBaudPos], "--demo"});
  if (!proc_.waitForStarted(5000))
    throw Exception("Unable to start the simulated device " + emulator_.toStdString() + ": " +
                    proc_.errorString().toStdString());

  // the device names its port on a line "tcp 127.0.0.1:<port>" and its serial line on a line
  // "serial <pseudo-terminal> <rate> 8N1"
  const QDeadlineTimer deadline(5000);
  int port = -1;
  std::string pty;
  // Reads whole lines until both the port and the pseudo-terminal are known. Every wait shares the
  // one five-second deadline. An exited child, an expired deadline or a failed wait stops the
  // child and throws with its error output.
  while (port < 0 || pty.empty()) {
    while ((port < 0 || pty.empty()) && proc_.canReadLine()) {
      const QString line = QString::fromLocal8Bit(proc_.readLine()).trimmed();
      if (line.startsWith("tcp ")) {
        bool ok = false;
        port = line.section(':', -1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535) port = -1;
      } else if (line.startsWith("serial ")) {
        // The pseudo-terminal is the second space-separated word, so "serial /dev/pts/5 38400 8N1"
        // gives "/dev/pts/5".
        pty = line.section(' ', 1, 1).toStdString();
      }
    }
    if (port >= 0 && !pty.empty()) break;
    if (proc_.state() == QProcess::NotRunning || deadline.hasExpired() ||
        !proc_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      const std::string why = QString::fromLocal8Bit(proc_.readAllStandardError()).trimmed().toStdString();
      Stop();
      throw Exception("The simulated device did not start" + (why.empty() ? std::string() : ": " + why));
    }
  }
  // Setting port_ turns on the drain handlers, and output already buffered is dropped right away.
  port_ = port;
  pty_ = pty;
  model_ = model;
  proc_.readAllStandardOutput();
  proc_.readAllStandardError();

  // Only the first start saves, so a restart does not record the demonstration's own values as the
  // ones to restore.
  if (!saved_) {
    page_ = in_.Ports1.ActivePage;
    ip_ = in_.Ports1.LabeledEdit30;
    port_text_ = in_.Ports1.LabeledEdit31;
    serialPort_ = in_.Ports1.ComboBox1;
    baud_ = in_.Ports1.ComboBox2;
    parity_ = in_.Ports1.ComboBox3;
    serialNode_ = in_.Ports1.LabeledEdit1;
    saved_ = true;
  }
  // detection finds the device on its serial line as on a USB adapter
  in_.Ports1.SimulatedPorts = {pty};
  in_.Ports1.ActivePage = lpNetwork;
  in_.Ports1.LabeledEdit30 = "127.0.0.1";
  in_.Ports1.LabeledEdit31 = std::to_string(port);
  const int k = in_.Main1.PageIndex(page);
  // The main window switches to the model's page only when that page exists and is visible.
  if (k >= 0 && in_.Main1.Pages[static_cast<size_t>(k)].Visible) in_.Main1.ActivePage = k;
  in_.Ports1.Mesaj("Demonstration device " + model + " on 127.0.0.1:" + std::to_string(port) + " and " + pty);
}

DemoView::DemoView(DemoDevice& demo, TMain1& main, QWidget* parent)
    : QWidget(parent, Qt::Window), demo_(demo) {
  setObjectName("Demo1");
  setWindowTitle("Demonstration Device");
  models_ = new QComboBox(this);
  // named as the main window's pages name them; the device is started by its model key
  for (const auto& [key, page] : DemoDevice::Models())
    models_->addItem(QString::fromStdString(page), QString::fromStdString(key));
  start_ = new QPushButton("Restart Device", this);
  info_ = new QLabel(this);
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel("Model:", this), 0, 0);
  g->addWidget(models_, 0, 1);
  g->addWidget(start_, 0, 2);
  g->addWidget(info_, 1, 0, 1, 3);
  g->setColumnStretch(1, 1);
  // The device is started by the key in the item's data, not by the displayed page name.
  connect(start_, &QPushButton::clicked, this, [this, &main] {
    main.Guard([this] { demo_.Start(models_->currentData().toString().toStdString()); });
    Refresh();
  });
  Refresh();
  resize(360, sizeHint().height());
}

void DemoView::Refresh() {
  // The box follows the running model. If Model() matches no key, the combo keeps its choice and
  // the label shows the raw model text.
  const int k = models_->findData(QString::fromStdString(demo_.Model()));
  if (k >= 0) models_->setCurrentIndex(k);
  info_->setText(demo_.Running()
                     ? QString("Simulated %1 on 127.0.0.1:%2, node 1,\nand on %3 at %4 baud 8n1")
                           .arg(k >= 0 ? models_->itemText(k) : QString::fromStdString(demo_.Model()))
                           .arg(demo_.Port())
                           .arg(QString::fromStdString(demo_.PtyPath()))
                           .arg(cBaudText[DemoDevice::cBaudPos])
                     : QString("No simulated device is running"));
}

}  // namespace vex
