// The rule of the Windows registry's port lists, as data: the system's list and, where it
// exists, the COM port arbiter's entries.
#include <gtest/gtest.h>

#include "comm/PortList.h"

namespace vex {
namespace {

using Arbiter = std::optional<std::map<std::string, std::string>>;

// One row of the table: the system's list as the registry gives it, the arbiter's entries (nullopt
// where its key is absent), and the ports SelectRegistryPorts must return, in that order.
struct Case {
  const char* what;
  std::vector<std::string> serialcomm;
  // nullopt and an empty map differ: nullopt keeps every listed port, while an empty map is an
  // arbiter with no entries, so nothing in it counts as USB and the result is empty.
  Arbiter arbiter;
  std::vector<std::string> listed;
};

// Read across the rows: without the arbiter, ports are sorted by number (COM3 before COM10). With
// it, a port is kept only if its entry starts with the usb prefix, in either case. A port absent
// from the map is dropped, and so is one whose "usb" comes later in the entry. Duplicates and
// empty names are dropped in both cases.
TEST(PortRegistry, ListsWhatTheArbiterMarksAsUsb) {
  const Arbiter none = std::nullopt;
  const Case cases[] = {
      {"no arbiter key: every port, in natural order",
       {"COM10", "COM3", "COM1"},
       none,
       {"COM1", "COM3", "COM10"}},
      {"arbiter present: only USB entries",
       {"COM1", "COM3", "COM7"},
       std::map<std::string, std::string>{{"COM1", "\\\\?\\ACPI#PNP0501#1#{86e0d1e0}"},
                                          {"COM3", "\\\\?\\usb#vid_0403&pid_6001#A1#{86e0d1e0}"},
                                          {"COM7", "\\\\?\\usb#vid_067b&pid_2303#5&1#{86e0d1e0}"}},
       {"COM3", "COM7"}},
      {"upper-case USB prefix counts",
       {"COM4"},
       std::map<std::string, std::string>{{"COM4", "\\\\?\\USB#VID_10C4&PID_EA60#0001"}},
       {"COM4"}},
      {"a port missing from the arbiter is not USB",
       {"COM4", "COM5"},
       std::map<std::string, std::string>{{"COM5", "\\\\?\\usb#x"}},
       {"COM5"}},
      {"arbiter present but no USB adapter: empty (the caller falls back)",
       {"COM1", "COM2"},
       std::map<std::string, std::string>{{"COM1", "\\\\?\\ACPI#PNP0501#1"},
                                          {"COM2", "\\\\?\\ACPI#PNP0501#2"}},
       {}},
      {"an entry shorter than the prefix",
       {"COM2"},
       std::map<std::string, std::string>{{"COM2", "\\\\?\\us"}},
       {}},
      {"\"usb\" later in the entry is not enough",
       {"COM2"},
       std::map<std::string, std::string>{{"COM2", "\\\\?\\ftdibus#usb"}},
       {}},
      {"duplicates and empty data are dropped", {"COM2", "", "COM2"}, none, {"COM2"}},
      {"empty system list", {}, std::map<std::string, std::string>{}, {}},
  };
  // Each failure is tagged with the row's `what` text.
  for (const Case& c : cases) EXPECT_EQ(SelectRegistryPorts(c.serialcomm, c.arbiter), c.listed) << c.what;
}

}  // namespace
}  // namespace vex
