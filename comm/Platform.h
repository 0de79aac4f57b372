// Platform seam of the device link: serial device names, the monotonic clock and the
// blocking waits the transports use (poll on a descriptor until data or a deadline).
// Windows has its own implementation of the transports (*_win.cpp); the event bits below
// are the ones both report.
#pragma once

#ifdef _WIN32
#include <cstdint>
#ifndef POLLIN  // the values of <winsock2.h>, which is kept out of this header
#define POLLRDNORM 0x0100
#define POLLRDBAND 0x0200
#define POLLIN (POLLRDNORM | POLLRDBAND)
#define POLLPRI 0x0400
#define POLLWRNORM 0x0010
#define POLLOUT (POLLWRNORM)
#define POLLWRBAND 0x0020
#define POLLERR 0x0001
#define POLLHUP 0x0002
#define POLLNVAL 0x0004
#endif
#else
#include <poll.h>
#endif

#include <chrono>
#include <string>

namespace vex::platform {

// The monotonic clock every exchange is timed with (CLOCK_MONOTONIC).
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

inline TimePoint Now() { return Clock::now(); }
inline TimePoint AfterMs(TimePoint t, int ms) { return t + std::chrono::milliseconds(ms); }

// An open serial device: a descriptor, or a Windows handle (all bits set when invalid).
#ifdef _WIN32
using DeviceHandle = intptr_t;
#else
using DeviceHandle = int;
#endif

// Maps a port name as the operator gives it to the device path opened: the Windows style
// prefix "\\.\" is dropped, an absolute path stays as it is, a bare name is taken from /dev.
// On Windows every name gets that prefix ("COM12" opens "\\.\COM12").
std::string SerialDevicePath(const std::string& device);

#ifndef _WIN32

// Blocks in poll() until `fd` reports one of `events` (or an error or hang-up) or the
// deadline passes. Returns the reported events, 0 at the deadline. Interrupted waits resume.
short WaitFd(int fd, short events, TimePoint deadline);

#endif

// The first IPv4 address of a host name, dotted; false when the name does not resolve.
bool ResolveIPv4(const std::string& host, std::string& dotted);

// Sleeps until the given moment of the monotonic clock.
void SleepUntil(TimePoint t);

#ifndef _WIN32

// Bit rates without a termios constant (14400, 56000, 128000, 256000 ...): set or read the
// rate through the kernel's free-rate interface. Both return 0 or the errno of the failure.
int SetFreeBaud(int fd, unsigned rate);
int GetFreeBaud(int fd, unsigned& rate);
#endif

}  // namespace vex::platform
