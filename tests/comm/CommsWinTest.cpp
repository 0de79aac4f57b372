// The serial port on Windows without a device: names, and the failures of a missing port.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>

#include "comm/Comms.h"
#include "shell/Basics.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vex {
namespace {

TEST(CommsWin, DeviceNames) {
  const struct {
    const char* given;
    const char* opened;
  } cases[] = {
      {"COM3", "\\\\.\\COM3"}, {"COM12", "\\\\.\\COM12"}, {"\\\\.\\COM12", "\\\\.\\COM12"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(platform::SerialDevicePath(c.given), c.opened) << c.given;
}

TEST(CommsWin, MissingPortFailsWithTheSystemCode) {
  TComms1 c;
  c.Device = "\\\\.\\COM187";
  try {
    c.Open();
    FAIL() << "a port that does not exist opened";
  } catch (const eCommError& e) {
    EXPECT_EQ(e.Code(), 2);  // the system's "file not found"
    EXPECT_STREQ(e.what(), "Error accessing specified device [Error=2]");
  }
  EXPECT_FALSE(c.Enabled());
  EXPECT_EQ(c.InQue(), -1);
  EXPECT_EQ(c.OutQue(), -1);
  EXPECT_FALSE(c.WaitReadable(5));
  EXPECT_THROW(c.DTR(true), eCommError);
  EXPECT_THROW(c.Read(nullptr, 1), eCommError);
  c.Close();
  c.Close();
}

// CPU time of this process in ms.
double CpuMs() {
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  auto ms = [](FILETIME f) {
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e4;
  };
  return ms(k) + ms(u);
}

// With a simulated device on a COM port (VEX_TEST_COM, 38400 8n1, as scripts/test-wine.sh sets
// it up): a wait without input lasts until its deadline without using the processor, and a
// reply ends the wait as soon as it arrives.
TEST(CommsWin, WaitsBlockUntilAByteOrTheDeadline) {
  const char* port = std::getenv("VEX_TEST_COM");
  if (!port || !*port) GTEST_SKIP() << "VEX_TEST_COM names no port with a simulated device";
  TComms1 c;
  c.Device = port;
  c.Baudrate = br38400;
  c.Open();
  ASSERT_TRUE(c.Enabled());
  EXPECT_EQ(c.DCB.BaudRate, 38400u);
  EXPECT_EQ(c.InQue(), 0);

  for (int ms : {50, 300}) {
    const double cpu0 = CpuMs();
    const auto t0 = platform::Now();
    EXPECT_EQ(c.WaitEventsUntil(platform::AfterMs(t0, ms)), 0) << "nothing was asked";
    const double took = std::chrono::duration<double, std::milli>(platform::Now() - t0).count();
    EXPECT_GE(took, ms - 1) << "a wait never ends early";
    EXPECT_LT(took, ms + 100);
    // a spinning wait takes the whole time; a blocking one little (wine's own serial threads
    // are counted in this process too)
    EXPECT_LT(CpuMs() - cpu0, ms / 2.0 + 20) << "the wait blocks rather than spins";
  }

  // read register 0 of node $EE: 7 bytes come back
  ByteStr req = {'\xEE', 0x03, 0x00, 0x00, 0x00, 0x01};
  const uint16_t crc = CrcofStr(req);
  req += static_cast<char>(crc & 0xFF);
  req += static_cast<char>(crc >> 8);
  EXPECT_EQ(c.Write(req.data(), static_cast<int>(req.size())), 8);
  ByteStr reply;
  const auto t0 = platform::Now();
  while (reply.size() < 7 && platform::Now() - t0 < std::chrono::seconds(2)) {
    if (!c.WaitReadable(500)) continue;
    char buf[64];
    const int n = c.Read(buf, sizeof buf);
    reply.append(buf, static_cast<size_t>(n));
  }
  ASSERT_EQ(reply.size(), 7u);
  EXPECT_EQ(reply.substr(0, 3), ByteStr("\xEE\x03\x02", 3));
  EXPECT_EQ(CrcofStr(reply), 0) << "the reply's CRC checks";
  c.Close();
  EXPECT_FALSE(c.Enabled());
}

}  // namespace
}  // namespace vex

#endif
