/*
 * Provides the desktop services the core uses through Qt. It reads integer settings from the
 * native per-user store, raises this program's own top-level windows by title, checks files and
 * starts paths detached. VexApplication catches exceptions thrown from any event handler and
 * passes them to OnException. IdleDriver runs the core's idle pass each time the event loop is
 * about to wait, and posts a poll event every 240 ms. SignalQuit turns termination signals into a
 * callback on the event loop through a self-pipe, and SetToolTipTiming applies the program's tool
 * tip delays.
 */
#include "app/Services.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QProcess>
#include <QProxyStyle>
#include <QSettings>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>

#include "shell/Basics.h"

namespace vex {

// Only the part of the key after its last backslash names the settings organisation, so "A\B\C"
// reads from "C". The value is read as text and trimmed before parsing, so a missing or
// non-numeric value gives nullopt rather than zero.
std::optional<int64_t> QtSettingsStore::ReadInt(const std::string& key, const std::string& name) const {
  const size_t k = key.find_last_of('\\');
  const QString org = QString::fromStdString(k == std::string::npos ? key : key.substr(k + 1));
  const QSettings s(QSettings::NativeFormat, QSettings::UserScope, org);
  const QVariant v = s.value(QString::fromStdString(name));
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  const qlonglong n = v.toString().trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

bool QtDesktop::RaiseWindow(const std::string& caption) {
  const QString title = QString::fromStdString(caption);
  // The first top-level widget whose title matches exactly is restored from minimised, raised and
  // activated; any later widget with the same title is left alone.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() != title) continue;
    w->showNormal();
    w->raise();
    w->activateWindow();
    return true;
  }
  return false;  // windows of other programs cannot be reached here
}

bool QtDesktop::FileExists(const std::string& path) const {
  return QFileInfo::exists(QString::fromStdString(path));
}

void QtDesktop::Open(const std::string& path) {
  // The path itself is started as the program, with no arguments; a failed start throws, so
  // callers see failures as exceptions.
  if (!QProcess::startDetached(QString::fromStdString(path), {})) throw Exception("Unable to start " + path);
}

VexApplication::VexApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// An exception escaping a handler would otherwise unwind through Qt's event loop; here it is
// caught and reported, and the event counts as unhandled. With no OnException set, the failure is
// swallowed.
bool VexApplication::notify(QObject* receiver, QEvent* e) {
  try {
    return QApplication::notify(receiver, e);
  } catch (const std::exception& x) {
    if (OnException) OnException(x.what());
  } catch (...) {
    if (OnException) OnException("Unknown failure");
  }
  return false;
}

IdleDriver::IdleDriver(TMain1& main, QObject* pollTarget, std::function<void()> afterPass, QObject* parent)
    : QObject(parent), main_(main), target_(pollTarget), after_(std::move(afterPass)) {
  // aboutToBlock fires each time the dispatcher has run out of work, so Pass runs once per drained
  // batch of events rather than on a clock.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &IdleDriver::Pass);
  timer_.setInterval(240);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // The poll event is only posted; the target handles it on a later turn of the loop, and a null
    // target gets nothing.
    if (target_) QCoreApplication::postEvent(target_, new QEvent(PollEventType()));
  });
  timer_.start();
}

void IdleDriver::Pass() {
  ++passes_;
  // The idle pass runs inside main_'s Guard, and afterPass follows it.
  main_.Guard([this] { main_.ApplicationEvents1Idle(); });
  if (after_) after_();
}

#ifndef _WIN32  // Windows: app/SignalQuit_win.cpp

namespace {

// -1 means no SignalQuit is installed; the constructor refuses a second instance while this holds
// a descriptor.
int gSignalFd = -1;  // write end of the pipe of the one SignalQuit
constexpr int cQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Each saved action sits at the same index as its signal in cQuitSignals, so the destructor can
// put every one back.
struct sigaction gOldActions[std::size(cQuitSignals)];

// Runs in signal context, so it only writes one byte to the pipe; errno is saved and restored so
// the interrupted code sees its own value.
void OnQuitSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  if (gSignalFd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(gSignalFd, &b, 1);  // a full pipe wakes the loop anyway
  }
  errno = saved;
}

}  // namespace

SignalQuit::SignalQuit(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), on_(std::move(onSignal)) {
  if (gSignalFd >= 0) throw Exception("Signals are already taken by another handler");
  // Non-blocking ends keep the handler from ever blocking on a full pipe and let the drain loop
  // stop when the pipe is empty; close-on-exec keeps started processes from inheriting them.
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw Exception("Unable to watch the program's signals");
  gSignalFd = fds_[1];
  notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
  // Draining every waiting byte means a burst of signals calls on_ once, and the notifier does not
  // fire again for stale bytes.
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char b[16];
    while (::read(fds_[0], b, sizeof b) > 0) {
    }
    if (on_) on_();
  });
  struct sigaction sa = {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets system calls interrupted by one of these signals resume instead of failing
  // with EINTR.
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(cQuitSignals); ++i) ::sigaction(cQuitSignals[i], &sa, &gOldActions[i]);
}

SignalQuit::~SignalQuit() {
  // Old handlers go back first, so no signal can reach OnQuitSignal once the pipe is closed;
  // clearing gSignalFd then allows a new SignalQuit.
  for (size_t i = 0; i < std::size(cQuitSignals); ++i) ::sigaction(cQuitSignals[i], &gOldActions[i], nullptr);
  gSignalFd = -1;
  delete notifier_;
  ::close(fds_[0]);
  ::close(fds_[1]);
}

#endif

namespace {

class ToolTipStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    // Only the delay before a tool tip appears is changed; every other hint comes from the wrapped
    // style.
    if (hint == SH_ToolTip_WakeUpDelay) return cToolTipShowMs;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// Gives every widget without a duration of its own the program's: the toolkit would keep long
// texts up longer than 10 s.
class ToolTipDuration : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::ToolTip && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      // A negative duration means the widget has none of its own. The filter returns false, so the
      // tool tip event still reaches the widget.
      if (w->toolTipDuration() < 0) w->setToolTipDuration(cToolTipHideMs);
    }
    return false;
  }
};

}  // namespace

void SetToolTipTiming(QApplication& app) {
  // The proxy wraps a fresh copy of the current style, found by name.
  app.setStyle(new ToolTipStyle(app.style()->name()));
  app.installEventFilter(new ToolTipDuration(&app));
}

}  // namespace vex
