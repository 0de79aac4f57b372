#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "cli/Keys.h"

namespace vex::cli {

struct RawTerminal::State {
  termios old{};
  bool on = false;
  bool ended = false;  // the input has ended (or failed): no longer watched
};

RawTerminal::RawTerminal() : s_(std::make_unique<State>()) {
  if (!isatty(0)) return;
  if (tcgetattr(0, &s_->old) != 0) return;
  termios t = s_->old;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  s_->on = tcsetattr(0, TCSANOW, &t) == 0;
}

RawTerminal::~RawTerminal() {
  if (s_->on) tcsetattr(0, TCSANOW, &s_->old);
}

// Once the input has ended the wait lasts the whole ms, so the interval holds with no input.
char RawTerminal::Key(int ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  pollfd p{s_->ended ? -1 : 0, POLLIN, 0};  // a negative descriptor is ignored: a plain wait
  if (::poll(&p, 1, ms) <= 0) return 0;
  char c = 0;
  if (::read(0, &c, 1) == 1) return c;
  s_->ended = true;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  if (left.count() > 0) ::poll(nullptr, 0, static_cast<int>(left.count()));
  return 0;
}

}  // namespace vex::cli
