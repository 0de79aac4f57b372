#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "cli/Keys.h"

namespace vex::cli {

struct RawTerminal::State {
  termios old{};
  bool on = false;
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

char RawTerminal::Key(int ms) const {
  pollfd p{0, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return 0;
  char c = 0;
  return ::read(0, &c, 1) == 1 ? c : 0;
}

}  // namespace vex::cli
