// The serial port on the Windows communications API. Reads return at once with what has
// arrived; a wait for input is a read that the driver ends at the first byte or at the
// deadline (read time-outs MAXDWORD, MAXDWORD, ms), so it blocks without spinning, and the
// bytes it brings are kept for the next Read. The handle is opened for overlapped I/O; every
// read and write completes before the call returns.
#include "comm/Comms.h"
#include "shell/Os.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>

namespace vex {

namespace {

HANDLE H(platform::DeviceHandle h) { return reinterpret_cast<HANDLE>(h); }

// Milliseconds to the deadline, rounded up so that a wait never ends early.
DWORD MsUntil(platform::TimePoint deadline) {
  const auto left = deadline - platform::Now();
  if (left <= platform::Clock::duration::zero()) return 0;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  return static_cast<DWORD>(std::min<long long>((us + 999) / 1000, 0x7FFFFFFF));
}

// Runs one overlapped read or write to its end (with immediate read time-outs a read
// completes at once). Returns the count, or -1 with the system code in `err`.
long Complete(HANDLE h, BOOL started, OVERLAPPED& ov, DWORD& err) {
  if (!started) {
    err = GetLastError();
    if (err != ERROR_IO_PENDING) return -1;
  }
  DWORD done = 0;
  if (!GetOverlappedResult(h, &ov, &done, TRUE)) {
    err = GetLastError();
    return -1;
  }
  return static_cast<long>(done);
}

void FromWin(const DCB& w, TDCB& d) {
  d.BaudRate = w.BaudRate;
  d.Flags = fBinary;
  if (w.fParity) d.Flags |= fParity;
  if (w.fOutxCtsFlow) d.Flags |= fOutxCtsFlow;
  if (w.fOutxDsrFlow) d.Flags |= fOutxDsrFlow;
  if (w.fDtrControl == DTR_CONTROL_HANDSHAKE) d.Flags |= fDtrControlHandshake;
  if (w.fDsrSensitivity) d.Flags |= fDsrSensitivity;
  if (w.fTXContinueOnXoff) d.Flags |= fTXContinueOnXoff;
  if (w.fOutX) d.Flags |= fOutX;
  if (w.fInX) d.Flags |= fInX;
  if (w.fErrorChar) d.Flags |= fErrorChar;
  if (w.fNull) d.Flags |= fNull;
  if (w.fRtsControl == RTS_CONTROL_HANDSHAKE) d.Flags |= fRtsControlHandshake;
  d.XonLim = w.XonLim;
  d.XoffLim = w.XoffLim;
  d.ByteSize = w.ByteSize;
  d.Parity = w.Parity;
  d.StopBits = w.StopBits;
  d.XonChar = static_cast<uint8_t>(w.XonChar);
  d.XoffChar = static_cast<uint8_t>(w.XoffChar);
  d.ErrorChar = static_cast<uint8_t>(w.ErrorChar);
  d.EofChar = static_cast<uint8_t>(w.EofChar);
  d.EvtChar = static_cast<uint8_t>(w.EvtChar);
}

// The flag word of the control block is the system's bit layout: the named bits above map
// one to one, the DTR and RTS control fields follow from the handshake bits (disabled
// without), and RS-485 direction asks the driver to raise RTS while sending.
void ToWin(const TDCB& d, bool rtsToggle, DCB& w) {
  w.BaudRate = d.BaudRate;
  w.fBinary = TRUE;
  w.fParity = (d.Flags & fParity) != 0;
  w.fOutxCtsFlow = (d.Flags & fOutxCtsFlow) != 0;
  w.fOutxDsrFlow = (d.Flags & fOutxDsrFlow) != 0;
  w.fDtrControl = (d.Flags & fDtrControlHandshake) ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
  w.fDsrSensitivity = (d.Flags & fDsrSensitivity) != 0;
  w.fTXContinueOnXoff = (d.Flags & fTXContinueOnXoff) != 0;
  w.fOutX = (d.Flags & fOutX) != 0;
  w.fInX = (d.Flags & fInX) != 0;
  w.fErrorChar = (d.Flags & fErrorChar) != 0;
  w.fNull = (d.Flags & fNull) != 0;
  w.fRtsControl = (d.Flags & fRtsControlHandshake) ? RTS_CONTROL_HANDSHAKE
                  : rtsToggle                      ? RTS_CONTROL_TOGGLE
                                                   : RTS_CONTROL_DISABLE;
  w.fAbortOnError = FALSE;
  w.XonLim = d.XonLim;
  w.XoffLim = d.XoffLim;
  w.ByteSize = d.ByteSize;
  w.Parity = d.Parity;
  w.StopBits = d.StopBits;
  w.XonChar = static_cast<char>(d.XonChar);
  w.XoffChar = static_cast<char>(d.XoffChar);
  w.ErrorChar = static_cast<char>(d.ErrorChar);
  w.EofChar = static_cast<char>(d.EofChar);
  w.EvtChar = static_cast<char>(d.EvtChar);
}

}  // namespace

TComms1::~TComms1() { Close(); }

void TComms1::Open() {
  if (Enb) Fail(cPortAlreadyOpen, -1);

  // exclusive, an existing device; overlapped only for the waits with a deadline
  const std::wstring name = os::Wide(platform::SerialDevicePath(Device));
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  FHandle = reinterpret_cast<platform::DeviceHandle>(h);
  Enb = h != INVALID_HANDLE_VALUE;
  if (!Enb) {
    FHandle = kInvalidHandle;
    Fail(cOpenError, static_cast<int>(GetLastError()));
  }
  if (GetFileType(h) != FILE_TYPE_CHAR) {
    CloseHandle(h);
    FHandle = kInvalidHandle;  // Enb stays set until Close
    Fail(cInvalidHandle, -1);
  }
  ahead_.clear();
  ioEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ioEvent_) Fail(cSetupCommErr, static_cast<int>(GetLastError()));

  // reads return at once with what has arrived; writes do not time out
  COMMTIMEOUTS to{};
  to.ReadIntervalTimeout = MAXDWORD;
  if (!SetCommTimeouts(h, &to)) Fail(cCommTimeoutsErr, static_cast<int>(GetLastError()));

  ::DCB w{};
  w.DCBlength = sizeof w;
  if (!GetCommState(h, &w)) Fail(cUpdateDCBErr, static_cast<int>(GetLastError()));
  TDCB cur;
  FromWin(w, cur);
  const TDCB d = WantedDcb(cur);
  ToWin(d, Rs485Rts, w);
  Rs485Active = false;
  if (!SetCommState(h, &w)) {
    // a driver without RTS direction control: the plain settings, with the note of the hub
    if (!Rs485Rts) Fail(cUpdateDCBErr, static_cast<int>(GetLastError()));
    ToWin(d, false, w);
    if (!SetCommState(h, &w)) Fail(cUpdateDCBErr, static_cast<int>(GetLastError()));
  } else {
    Rs485Active = Rs485Rts && (d.Flags & fRtsControlHandshake) == 0;
  }
  DCB = d;

  if (!SetupComm(h, cReadBuf, cWriteBuf)) Fail(cSetupCommErr, static_cast<int>(GetLastError()));
  // a driver that cannot report its queues cannot serve the exchange
  DWORD errors = 0;
  COMSTAT st{};
  if (!ClearCommError(h, &errors, &st)) Fail(cSetupCommErr, static_cast<int>(GetLastError()));

  // without handshaking DTR and RTS are not driven: both low (a port without modem lines
  // refuses and is left as it is)
  if (Flw == fcNone) {
    EscapeCommFunction(h, CLRDTR);
    if (!Rs485Active) EscapeCommFunction(h, CLRRTS);
  }
  LineTime = platform::Now();
}

void TComms1::Close() {
  if (HandleValid()) {
    CloseHandle(H(FHandle));
    FHandle = kInvalidHandle;
  }
  if (ioEvent_) {
    CloseHandle(static_cast<HANDLE>(ioEvent_));
    ioEvent_ = nullptr;
  }
  ahead_.clear();
  Enb = false;
}

bool TComms1::SetReadTimeout(unsigned long totalMs) {
  COMMTIMEOUTS to{};
  to.ReadIntervalTimeout = MAXDWORD;
  to.ReadTotalTimeoutMultiplier = totalMs ? MAXDWORD : 0;
  to.ReadTotalTimeoutConstant = totalMs;
  return SetCommTimeouts(H(FHandle), &to);
}

int TComms1::Write(const void* buf, int count) {
  if (!HandleValid()) Fail(cWriteError, ERROR_INVALID_HANDLE);
  const platform::TimePoint start = platform::Now();
  OVERLAPPED ov{};
  ov.hEvent = static_cast<HANDLE>(ioEvent_);
  ResetEvent(ov.hEvent);
  DWORD err = 0;
  const BOOL ok = WriteFile(H(FHandle), buf, static_cast<DWORD>(std::max(count, 0)), nullptr, &ov);
  const long done = Complete(H(FHandle), ok, ov, err);
  if (done < 0) Fail(cWriteError, static_cast<int>(err));
  // the last byte leaves the line a character time after the one before it
  if (done > 0) LineTime = std::max(start, LineTime) + static_cast<int>(done) * CharTime();
  return static_cast<int>(done);
}

int TComms1::Read(void* buf, int count) {
  if (!HandleValid()) Fail(cReadError, ERROR_INVALID_HANDLE);
  if (count <= 0) return 0;
  if (!ahead_.empty()) {  // what a wait brought comes first
    const int n = std::min(count, static_cast<int>(ahead_.size()));
    std::memcpy(buf, ahead_.data(), static_cast<size_t>(n));
    ahead_.erase(0, static_cast<size_t>(n));
    return n;
  }
  OVERLAPPED ov{};
  ov.hEvent = static_cast<HANDLE>(ioEvent_);
  ResetEvent(ov.hEvent);
  DWORD err = 0;
  const BOOL ok = ReadFile(H(FHandle), buf, static_cast<DWORD>(count), nullptr, &ov);
  const long done = Complete(H(FHandle), ok, ov, err);
  if (done < 0) Fail(cReadError, static_cast<int>(err));
  if (done > 0) LineTime = std::max(LineTime, platform::Now());
  return static_cast<int>(done);
}

int TComms1::InQue() {
  if (!HandleValid()) return -1;
  DWORD errors = 0;
  COMSTAT st{};
  if (!ClearCommError(H(FHandle), &errors, &st)) return -1;
  return static_cast<int>(st.cbInQue + ahead_.size());
}

int TComms1::OutQue() {
  if (!HandleValid()) return -1;
  DWORD errors = 0;
  COMSTAT st{};
  if (!ClearCommError(H(FHandle), &errors, &st)) return -1;
  return static_cast<int>(st.cbOutQue);
}

void TComms1::Purge(int mask) {
  if (!HandleValid()) return;
  if (mask & cPurgeRead) ahead_.clear();
  PurgeComm(H(FHandle), static_cast<DWORD>(mask));
}

void TComms1::PurgeIn() { Purge(cPurgeRead); }
void TComms1::PurgeOut() { Purge(cPurgeWrite); }

void TComms1::EscFunc(int f) {
  if (!Enb || !HandleValid()) Fail(cPortNotOpen, -1);
  if (!EscapeCommFunction(H(FHandle), static_cast<DWORD>(f)))
    Fail(cEscFuncError, static_cast<int>(GetLastError()));
}

void TComms1::BRK(bool v) {
  EscFunc(v ? SETBREAK : CLRBREAK);
  Purge(cPurgeRWall);
}

bool TComms1::WaitReadable(int timeoutMs) {
  return WaitReadableUntil(platform::AfterMs(platform::Now(), timeoutMs));
}

bool TComms1::WaitReadableUntil(platform::TimePoint deadline) { return WaitEventsUntil(deadline) != 0; }

short TComms1::WaitEventsUntil(platform::TimePoint deadline) {
  if (!HandleValid()) return 0;
  const int q = InQue();
  if (q < 0) return POLLERR | POLLHUP;  // the device is gone
  if (q > 0) return POLLIN;
  for (;;) {
    const DWORD ms = MsUntil(deadline);
    if (ms == 0) return 0;
    if (!SetReadTimeout(std::min<DWORD>(ms, MAXDWORD - 1))) return POLLERR | POLLHUP;
    char buf[256];
    OVERLAPPED ov{};
    ov.hEvent = static_cast<HANDLE>(ioEvent_);
    ResetEvent(ov.hEvent);
    DWORD err = 0;
    const BOOL ok = ReadFile(H(FHandle), buf, sizeof buf, nullptr, &ov);
    const long n = Complete(H(FHandle), ok, ov, err);
    const bool back = SetReadTimeout(0);  // reads return at once again
    if (n < 0 || !back) return POLLERR | POLLHUP;
    if (n > 0) {
      ahead_.append(buf, static_cast<size_t>(n));
      LineTime = std::max(LineTime, platform::Now());
      return POLLIN;
    }
    // the driver's time-out: once more if it ended before the deadline
  }
}

}  // namespace vex
