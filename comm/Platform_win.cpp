// The platform seam on Windows: COM device names and the sleeps of the link timing.
#include "comm/Platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after <windows.h>, whose types it uses
#include <timeapi.h>

namespace vex::platform {

std::string SerialDevicePath(const std::string& device) {
  static const std::string kPrefix = "\\\\.\\";
  if (device.empty() || device.compare(0, kPrefix.size(), kPrefix) == 0) return device;
  return kPrefix + device;  // COM1..COM9 open either way, COM10 and above only with it
}

void SleepUntil(TimePoint t) {
  // a waitable timer with a relative due time in 100 ns steps; the system's default timer
  // resolution (about 15 ms) would stretch the short waits of the link timing, so it is
  // asked for 1 ms while the program runs
  static const bool fine = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fine;
  static thread_local HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  for (;;) {
    const auto left = t - Now();
    if (left <= Clock::duration::zero()) return;
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100;
    LARGE_INTEGER due;
    due.QuadPart = -(ticks > 0 ? ticks : 1);
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
      WaitForSingleObject(timer, INFINITE);
    else
      Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
  }
}

}  // namespace vex::platform
