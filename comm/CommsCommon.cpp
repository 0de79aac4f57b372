// The parts of the serial port that do not depend on the system: the error routine, the
// control block written at opening, the time of a character on the wire, and the calls made
// of the system-specific ones.
#include <cstdio>

#include "comm/Comms.h"

namespace vex {

eCommError::eCommError(const std::string& msg, int code) : Exception(msg), code_(code) {}

void TComms1::Fail(const char* msg, int code) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, " [Error=%d]", code);
  throw eCommError(std::string(msg) + suffix, code);
}

TDCB TComms1::WantedDcb(TDCB d) const {
  d.BaudRate = CommBaudRates[Baudrate];
  d.Parity = CommParity[Parity];
  d.StopBits = CommStopBits[Stopbits];
  d.ByteSize = CommDataBits[Databits];
  d.XonChar = XonChar;
  d.XoffChar = XoffChar;
  d.ErrorChar = ErrorChar;
  d.EofChar = EofChar;
  d.EvtChar = EvtChar;
  d.XonLim = 1024;
  d.XoffLim = 1024;
  if (Flw != fcDefault) d.Flags = fBinary;
  switch (Flw) {
    case fcCTS:
      d.Flags |= fOutxCtsFlow | fRtsControlHandshake;
      break;
    case fcDTR:
      d.Flags |= fOutxDsrFlow | fDtrControlHandshake;
      break;
    case fcSoftware:
      d.Flags |= fOutX | fInX;
      break;
    case fcNone:
    case fcDefault:
      break;
  }
  for (int i = coParityCheck; i <= coNullStrip; ++i) {
    if (Opt.count(static_cast<TCommOption>(i)))
      d.Flags |= CommOptions[i];
    else
      d.Flags &= ~CommOptions[i];
  }
  return d;
}

std::chrono::nanoseconds TComms1::CharTime() const {
  const unsigned rate = CommBaudRates[Baudrate];
  // bit times in halves: start, data, parity, one, one and a half or two stop bits
  const unsigned halves =
      2 * (1 + CommDataBits[Databits] + (Parity == paNone ? 0 : 1)) + (Stopbits == sb10   ? 2
                                                                       : Stopbits == sb15 ? 3
                                                                                          : 4);
  return std::chrono::nanoseconds(500000000LL * halves / rate);
}

void TComms1::PurgeIn() { Purge(cPurgeRead); }
void TComms1::PurgeOut() { Purge(cPurgeWrite); }

void TComms1::BRK(bool v) {
  EscFunc(v ? SETBREAK : CLRBREAK);
  Purge(cPurgeRWall);
}

bool TComms1::WaitReadable(int timeoutMs) {
  return WaitReadableUntil(platform::AfterMs(platform::Now(), timeoutMs));
}

bool TComms1::WaitReadableUntil(platform::TimePoint deadline) { return WaitEventsUntil(deadline) != 0; }

}  // namespace vex
