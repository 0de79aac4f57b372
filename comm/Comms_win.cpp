// The serial port on the Windows communications API. The handle is opened for overlapped
// I/O only so that a wait for input can end at a deadline: reads and writes still complete
// before they return, and a wait blocks in WaitForSingleObject until the driver reports a
// byte (or an error) or the deadline passes.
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

static_assert(sizeof(OVERLAPPED) <= 32, "room for the OVERLAPPED of the wait");

namespace {

HANDLE H(platform::DeviceHandle h) { return reinterpret_cast<HANDLE>(h); }
OVERLAPPED* Ov(unsigned char* storage) { return reinterpret_cast<OVERLAPPED*>(storage); }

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
  waitEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ioEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!waitEvent_ || !ioEvent_) Fail(cSetupCommErr, static_cast<int>(GetLastError()));

  // reads return at once with what has arrived; a write may take its bytes' time on the wire
  // and kWriteStallMs more (a handshake that never clears fails it instead of holding on)
  COMMTIMEOUTS to{};
  to.ReadIntervalTimeout = MAXDWORD;
  to.WriteTotalTimeoutMultiplier =
      static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(CharTime()).count());
  to.WriteTotalTimeoutConstant = kWriteStallMs;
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
  if (!SetCommMask(h, EV_RXCHAR)) Fail(cSetupCommErr, static_cast<int>(GetLastError()));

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
    HANDLE h = H(FHandle);
    if (waitPending_) {
      // the pending wait must end before its OVERLAPPED goes away
      SetCommMask(h, 0);
      DWORD n = 0;
      if (!GetOverlappedResult(h, Ov(waitOv_), &n, FALSE) && GetLastError() == ERROR_IO_INCOMPLETE) {
        CancelIoEx(h, Ov(waitOv_));
        GetOverlappedResult(h, Ov(waitOv_), &n, TRUE);
      }
      waitPending_ = false;
    }
    CloseHandle(h);
    FHandle = kInvalidHandle;
  }
  for (void** e : {&waitEvent_, &ioEvent_})
    if (*e) {
      CloseHandle(static_cast<HANDLE>(*e));
      *e = nullptr;
    }
  Enb = false;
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
  if (done < count) Fail(cWriteError, ERROR_TIMEOUT);  // the write's time ran out
  // the last byte leaves the line a character time after the one before it
  if (done > 0) LineTime = std::max(start, LineTime) + static_cast<int>(done) * CharTime();
  return static_cast<int>(done);
}

int TComms1::Read(void* buf, int count) {
  if (!HandleValid()) Fail(cReadError, ERROR_INVALID_HANDLE);
  if (count <= 0) return 0;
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
  return static_cast<int>(st.cbInQue);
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
  PurgeComm(H(FHandle), static_cast<DWORD>(mask));
}

void TComms1::EscFunc(int f) {
  if (!Enb || !HandleValid()) Fail(cPortNotOpen, -1);
  if (!EscapeCommFunction(H(FHandle), static_cast<DWORD>(f)))
    Fail(cEscFuncError, static_cast<int>(GetLastError()));
}

short TComms1::WaitEventsUntil(platform::TimePoint deadline) {
  if (!HandleValid()) return 0;
  HANDLE h = H(FHandle);
  OVERLAPPED* ov = Ov(waitOv_);
  for (;;) {
    // the queue is looked at while no wait is armed (some drivers end a pending wait when
    // the port's status is read); a byte that arrives between the look and the arming is
    // kept in the driver's event history and ends the wait at once
    const int q = InQue();
    if (q < 0) return POLLERR | POLLHUP;  // the device is gone
    if (q > 0) return POLLIN;
    if (platform::Now() >= deadline) return 0;

    std::memset(waitOv_, 0, sizeof waitOv_);
    ov->hEvent = static_cast<HANDLE>(waitEvent_);
    ResetEvent(ov->hEvent);
    waitMask_ = 0;
    if (WaitCommEvent(h, &waitMask_, ov)) continue;  // an event already: look at the queue
    bool ended = false;  // the wait ended with an event rather than being refused or withdrawn
    if (GetLastError() == ERROR_IO_PENDING) {
      waitPending_ = true;
      const DWORD r = WaitForSingleObject(ov->hEvent, MsUntil(deadline));
      DWORD n = 0;
      if (r != WAIT_OBJECT_0) CancelIoEx(h, ov);  // the deadline: withdrawn before the last look
      ended = GetOverlappedResult(h, ov, &n, TRUE) && r == WAIT_OBJECT_0;
      waitPending_ = false;
      if (r == WAIT_TIMEOUT) continue;
    }
    // a wait refused or withdrawn by the driver (some end a pending wait when the status is
    // read elsewhere) while the port still answers: a short pause before the next look
    // keeps such a driver from turning this into a busy loop; a port that no longer answers
    // is reported by the look itself
    if (!ended) platform::SleepUntil(std::min(deadline, platform::AfterMs(platform::Now(), 1)));
  }
}

}  // namespace vex
