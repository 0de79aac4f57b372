// The keyboard of the interactive commands: single keys without echo while an object of
// RawTerminal lives (the old terminal or console modes come back at its end).
#pragma once

#include <memory>

namespace vex::cli {

class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  // Waits up to ms for a key (blocking, no spinning); 0 when none came.
  char Key(int ms) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vex::cli
