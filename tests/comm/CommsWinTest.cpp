// The serial port on Windows without a device: names, and the failures of a missing port.
#ifdef _WIN32

#include <gtest/gtest.h>

#include "comm/Comms.h"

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

}  // namespace
}  // namespace vex

#endif
