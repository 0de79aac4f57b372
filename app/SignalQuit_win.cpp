// The program's end on a console's Ctrl+C, Ctrl+Break, close or log-off: the console handler
// runs on a thread of its own and only posts the request to the event loop.
#include "app/Services.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QMetaObject>
#include <atomic>

namespace vex {

namespace {

std::atomic<SignalQuit*> gQuit{nullptr};
std::function<void()>* gOn = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  SignalQuit* q = gQuit.load();
  if (!q) return FALSE;
  QMetaObject::invokeMethod(
      q,
      [] {
        if (gOn && *gOn) (*gOn)();
      },
      Qt::QueuedConnection);
  return TRUE;
}

}  // namespace

SignalQuit::SignalQuit(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), on_(std::move(onSignal)) {
  if (gQuit.load()) throw Exception("Signals are already taken by another handler");
  gOn = &on_;
  gQuit = this;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

SignalQuit::~SignalQuit() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  gQuit = nullptr;
  gOn = nullptr;
}

}  // namespace vex
