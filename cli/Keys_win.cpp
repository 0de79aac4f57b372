/*
 * Windows form of RawTerminal. The constructor clears line input and echo on the standard input
 * console and keeps the old mode, which the destructor restores only when the change succeeded.
 * Key waits on the input handle until its deadline and returns the first key-down character.
 * Without a console, Key only sleeps.
 */
#include "cli/Keys.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>

namespace vex::cli {

struct RawTerminal::State {
  HANDLE in = INVALID_HANDLE_VALUE;
  DWORD old = 0;
  bool console = false;
};

RawTerminal::RawTerminal() : s_(std::make_unique<State>()) {
  s_->in = GetStdHandle(STD_INPUT_HANDLE);
  if (s_->in == INVALID_HANDLE_VALUE || !GetConsoleMode(s_->in, &s_->old)) return;
  s_->console = SetConsoleMode(s_->in, s_->old & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

RawTerminal::~RawTerminal() {
  if (s_->console) SetConsoleMode(s_->in, s_->old);
}

char RawTerminal::Key(int ms) const {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The remaining time is recomputed on each pass, so skipped events never stretch the wait:
    // with ms 500 and a mouse event at 200, the next wait is about 300.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return 0;
    if (!s_->console) {  // no console to read keys from: the wait alone
      Sleep(static_cast<DWORD>(left));
      return 0;
    }
    if (WaitForSingleObject(s_->in, static_cast<DWORD>(left)) != WAIT_OBJECT_0) return 0;
    INPUT_RECORD r;
    DWORD n = 0;
    if (!ReadConsoleInputA(s_->in, &r, 1, &n) || n == 0) continue;
    if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && r.Event.KeyEvent.uChar.AsciiChar)
      return r.Event.KeyEvent.uChar.AsciiChar;
    // other console events (mouse, focus, key releases) are read away
  }
}

}  // namespace vex::cli
