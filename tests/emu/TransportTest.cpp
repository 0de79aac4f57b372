// The simulator on its transports: Modbus TCP, the serial line on a pseudo-terminal with
// its line settings, injected faults and the control interface.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/emu/EmuHelp.h"

namespace vex::emu::test {
namespace {

ServerOptions Tcp() {
  ServerOptions o;
  o.tcpPort = 0;
  return o;
}
ServerOptions Serial(int baud = 57600, char parity = 'N') {
  ServerOptions o;
  o.serial = true;
  o.baud = baud;
  o.parity = parity;
  return o;
}

// A reply must be 15 bytes here: the 6-byte transaction header, the unit byte, the function and
// byte-count bytes, and 3 registers of 2 bytes each.
TEST(EmuTcp, IdentifiesAndEchoesTheTransaction) {
  auto s = StartEmu("vex324", Tcp());
  ASSERT_GT(s->TcpPort(), 0);
  TcpMaster m(s->TcpPort());
  // Starting two below the 16-bit limit makes the three rounds cross the wrap point.
  m.trn_ = 0xFFFE;  // the identifier wraps
  for (int i = 0; i < 3; ++i) {
    const ByteStr r = m.Raw(ReadReq(0x03, 0, 3));
    ASSERT_EQ(r.size(), 6u + 1 + 2 + 6);
    // The reply must echo trn_ as the master holds it after each request, so every round checks
    // one identifier.
    EXPECT_EQ(Get16(r, 0), m.trn_);
    EXPECT_EQ(Get16(r, 2), 0);
    // The length field counts the unit byte and the PDU: 1 + 1 + 1 + 6 = 9.
    EXPECT_EQ(Get16(r, 4), 9);
    EXPECT_EQ(r[6], 1);
    EXPECT_EQ(Get16(r, 9), 0x6654);
  }
}

// Each request is a 7-byte header (transaction 7 or 8, protocol 0, length 6, unit 1) followed by a
// read of register 2. Both are sent together, and two 11-byte replies are expected.
TEST(EmuTcp, TwoRequestsInOneSegmentGetTwoReplies) {
  auto s = StartEmu("vex324", Tcp());
  TcpMaster m(s->TcpPort());
  ByteStr two;
  for (uint16_t t : {7, 8}) {
    Put16(two, t);
    Put16(two, 0);
    Put16(two, 6);
    two.push_back(1);
    two += ReadReq(0x03, 2, 1);
  }
  // A single write puts both requests on the socket at once, so the server has to split them
  // itself.
  ASSERT_EQ(write(m.fd_, two.data(), two.size()), static_cast<ssize_t>(two.size()));
  const ByteStr r = Collect(m.fd_, 1000, 50);
  // 2 × (7 header + function + count + 2 data) = 22. The second reply's identifier therefore sits
  // at offset 11.
  ASSERT_EQ(r.size(), 22u);
  EXPECT_EQ(Get16(r, 0), 7);
  EXPECT_EQ(Get16(r, 11), 8);
}

TEST(EmuTcp, AnswersOnlyTheGivenUnits) {
  ServerOptions o = Tcp();
  // Only units 5 and 0xEE are answered, so the master on unit 1 is expected to hear nothing within
  // 150 ms.
  o.units = {5, 0xEE};
  auto s = StartEmu("vex932", o);
  TcpMaster one(s->TcpPort(), 1), five(s->TcpPort(), 5);
  EXPECT_TRUE(one.Raw(ReadReq(0x03, 0, 1), 150).empty());
  EXPECT_EQ(five.Reg(2), 0x6E83);
}

TEST(EmuSerial, IdentifiesOnNodeEEAndItsOwnAddressOnly) {
  auto s = StartEmu("brix3", Serial());
  ASSERT_FALSE(s->PtyPath().empty());
  PtyMaster ee(s->PtyPath(), 57600);
  EXPECT_EQ(ee.Reg(2), 0x0160);
  EXPECT_EQ(ee.Reg(1), 0x2260);
  // The third argument sets the address this master puts in its frames. Address 1 is answered and
  // address 2 is not.
  PtyMaster own(s->PtyPath(), 57600, 'N', 1);
  EXPECT_EQ(own.Reg(14), 1);
  PtyMaster other(s->PtyPath(), 57600, 'N', 2);
  EXPECT_TRUE(other.RawFrame(PtyMaster::WithCrc(B({2, 3, 0, 0, 0, 1})), 150).empty());
  // a frame with a wrong CRC gets no answer
  ByteStr bad = PtyMaster::WithCrc(B({0xEE, 3, 0, 0, 0, 1}));
  // Flipping the lowest bit of the last CRC byte leaves the frame well formed but its check
  // failing.
  bad.back() = static_cast<char>(bad.back() ^ 1);
  EXPECT_TRUE(ee.RawFrame(bad, 150).empty());
  // a broadcast is carried out without a reply
  EXPECT_TRUE(ee.RawFrame(PtyMaster::WithCrc(B({0, 0x10, 0, 0x0F, 0, 1, 2, 0x12, 0x34})), 150).empty());
}

// The first two fields are the device's rate and parity, the next two the master's, and answered
// is the expected outcome of one read.
struct LineCase {
  int devBaud;
  char devParity;
  int masterBaud;
  char masterParity;
  bool answered;
};
// The pseudo-terminal carries rate, stop bits and the odd-parity bit (even parity reads as
// none there, so that pair cannot be told apart).
const LineCase kLines[] = {
    {57600, 'N', 57600, 'N', true},  {57600, 'N', 19200, 'N', false}, {19200, 'E', 19200, 'E', true},
    {38400, 'O', 38400, 'O', true},  {38400, 'O', 38400, 'E', false}, {57600, 'N', 57600, 'O', false},
    {38400, 'N', 57600, 'N', false}, {9600, 'E', 19200, 'E', false},
};

// A fresh server is started for every case, so no line settings carry over between cases.
TEST(EmuSerial, MasterWithOtherLineSettingsGetsNoAnswer) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(std::to_string(c.devBaud) + c.devParity + " vs " + std::to_string(c.masterBaud) +
                 c.masterParity);
    auto s = StartEmu("vex324", Serial(c.devBaud, c.devParity));
    PtyMaster m(s->PtyPath(), c.masterBaud, c.masterParity);
    // Shortens the wait so an unanswered case costs 150 ms instead of the default window.
    m.windowMs_ = 150;
    // ex starts at -1, so only a read that reports exception 0 counts as answered.
    int ex = -1;
    const auto v = m.Read(0, 1, &ex);
    EXPECT_EQ(ex == 0, c.answered);
    if (c.answered) {
      EXPECT_EQ(v.at(0), 0x6654);
    }
  }
  // The device always uses 2 stop bits. A master with 1 stop bit must get no answer, and one with
  // 2 must be answered.
  for (int stop : {1, 2}) {
    ServerOptions o = Serial(19200);
    o.stopBits = 2;
    auto s = StartEmu("vex324", o);
    PtyMaster m(s->PtyPath(), 19200, 'N', 0xEE, stop);
    m.windowMs_ = 150;
    int ex = -1;
    m.Read(0, 1, &ex);
    EXPECT_EQ(ex == 0, stop == 2) << stop;
  }
}

TEST(EmuSerial, PacedRepliesTakeTheirLineTime) {
  ServerOptions o = Serial(9600);
  o.pace = true;
  auto s = StartEmu("vex324", o);
  PtyMaster m(s->PtyPath(), 9600);
  const int64_t t0 = Ms();
  // A read of 16 registers gives a 37-byte reply: address, function, count, 32 data bytes and 2
  // CRC bytes.
  const ByteStr r = m.RawFrame(PtyMaster::WithCrc(B({0xEE, 3, 0, 0, 0, 16})), 1000, 30);
  const int64_t took = Ms() - t0;
  ASSERT_EQ(r.size(), 37u);
  // 37 × 11 × 1000 / 9600 = 42 in integer arithmetic. The 2 ms allowance makes the bound 40 ms.
  EXPECT_GE(took, 37 * 11 * 1000 / 9600 - 2);  // 37 bytes of 11 bits at 9600 bit/s
}

// ---- faults ----

struct FaultCase {
  const char* text;
  bool serial;
  // what the first three identical reads of register 2 see: 'o' fine, '-' nothing,
  // 'g' garbage after the reply, 'c' bad CRC, 'x' exception, 'd' connection dropped
  const char* expect;
};
// A filter such as fn=16 leaves reads untouched ("ooo"). every=2 hits each second request, and
// times=1 only the first. After a drop the connection is gone, so only two reads are listed. A 20
// ms lateness stays inside the 150 ms window and looks fine.
const FaultCase kFaults[] = {
    {"noreply fn=3 nth=2", true, "o-o"},
    {"noreply fn=16", true, "ooo"},
    {"noreply every=2", false, "o-o"},
    {"noreply times=1", false, "-oo"},
    {"garbage bytes=3", true, "ggg"},
    {"badcrc nth=3", true, "ooc"},
    {"exception code=6 nth=1", true, "xoo"},
    {"exception code=2 fn=3", false, "xxx"},
    {"drop nth=2", false, "od"},
    {"lost fn=3 nth=2", true, "o-o"},
    {"lost every=2", false, "o-o"},
    {"late ms=20 nth=1", true, "ooo"},  // within the window of 150 ms
};

TEST(EmuFaults, InjectedFaultsHitTheChosenRequests) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.text);
    ServerOptions o = c.serial ? Serial() : Tcp();
    o.faults = {c.text};
    auto s = StartEmu("vex324", o);
    // Only one of the two masters is created, and the pty pointer later decides which reply layout
    // applies.
    std::unique_ptr<PtyMaster> pty;
    std::unique_ptr<TcpMaster> tcp;
    if (c.serial)
      pty = std::make_unique<PtyMaster>(s->PtyPath(), 57600);
    else
      tcp = std::make_unique<TcpMaster>(s->TcpPort());
    // Each character of expect is one identical read of register 2, in order.
    for (const char* e = c.expect; *e; ++e) {
      SCOPED_TRACE(e - c.expect);
      const ByteStr req = ReadReq(0x03, 2, 1);
      ByteStr raw;
      if (pty)
        raw = pty->RawFrame(PtyMaster::WithCrc(static_cast<char>(0xEE) + req), 150);
      else
        raw = tcp->Raw(req, 150);
      // The expected serial reply is built only for serial cases. The 'g' and 'c' rows are all
      // serial, so the empty TCP value is never compared.
      const ByteStr ok = pty ? PtyMaster::WithCrc(B({0xEE, 3, 2, 0x66, 0x54})) : ByteStr();
      switch (*e) {
        case 'o':
          // For TCP the 7-byte header is skipped and only the PDU is compared. The min keeps the
          // start inside a short or empty reply.
          EXPECT_EQ(pty ? raw : raw.substr(std::min<size_t>(7, raw.size())),
                    pty ? ok : B({3, 2, 0x66, 0x54}));
          break;
        case '-':
          EXPECT_TRUE(raw.empty());
          break;
        case 'g':
          // Garbage means the correct reply followed by exactly the 3 extra bytes from bytes=3.
          EXPECT_EQ(raw.substr(0, ok.size()), ok);
          EXPECT_EQ(raw.size(), ok.size() + 3);
          break;
        case 'c':
          // Address, function, count and data must be intact. Only the CRC may differ, and it
          // must.
          EXPECT_EQ(raw.substr(0, 5), ok.substr(0, 5));
          EXPECT_NE(raw, ok);
          break;
        case 'x': {
          // The exception PDU starts after the address byte on serial and after the 7-byte header
          // on TCP. Its function 0x83 is 3 with the Modbus exception bit set.
          const ByteStr pdu = pty ? raw.substr(1, 2) : raw.substr(7);
          EXPECT_EQ(static_cast<uint8_t>(pdu.at(0)), 0x83);
          EXPECT_EQ(pdu.at(1), std::string(c.text).find("code=6") != std::string::npos ? 6 : 2);
          break;
        }
        case 'd': {
          EXPECT_TRUE(raw.empty());
          char b;
          // A read returning 0 is end of file: the device closed its side.
          EXPECT_EQ(read(tcp->fd_, &b, 1), 0);  // closed by the device
          break;
        }
      }
    }
  }
}

TEST(EmuFaults, DelayedAndSplitRepliesKeepTheirTiming) {
  ServerOptions o = Serial();
  // The first request is delayed by 120 ms. The second reply is cut after 3 bytes, with 80 ms of
  // silence before the rest.
  o.faults = {"delay ms=120 nth=1", "split ms=80 at=3 nth=2"};
  auto s = StartEmu("vex324", o);
  PtyMaster m(s->PtyPath(), 57600);
  const ByteStr frame = PtyMaster::WithCrc(B({0xEE, 3, 0, 2, 0, 1}));
  const ByteStr ok = PtyMaster::WithCrc(B({0xEE, 3, 2, 0x66, 0x54}));
  int64_t t0 = Ms();
  EXPECT_EQ(m.RawFrame(frame, 1000, 20), ok);
  // Allows 5 ms of timer slack below the 120 ms delay.
  EXPECT_GE(Ms() - t0, 115);
  // the split reply: the first 3 bytes, a gap, the rest
  const ByteStr first = m.RawFrame(frame, 1000, 30);
  EXPECT_EQ(first, ok.substr(0, 3));
  EXPECT_EQ(Collect(m.fd_, 500, 30), ok.substr(3));
}

// A reply sent twice: the copy follows the first after its gap, on both transports.
TEST(EmuFaults, DuplicatedReplyComesTwiceAfterItsGap) {
  for (bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial" : "tcp");
    ServerOptions o = serial ? Serial() : Tcp();
    o.faults = {"dup ms=60 nth=1"};
    auto s = StartEmu("vex324", o);
    const ByteStr req = ReadReq(0x03, 2, 1);
    std::unique_ptr<PtyMaster> pty;
    std::unique_ptr<TcpMaster> tcp;
    // fd is kept apart so the copy can be collected the same way on either transport.
    int fd = -1;
    ByteStr first;
    const int64_t t0 = Ms();
    if (serial) {
      pty = std::make_unique<PtyMaster>(s->PtyPath(), 57600);
      fd = pty->fd_;
      first = pty->RawFrame(PtyMaster::WithCrc(static_cast<char>(0xEE) + req), 500, 30);
    } else {
      tcp = std::make_unique<TcpMaster>(s->TcpPort());
      fd = tcp->fd_;
      first = tcp->Raw(req, 500, 30);
    }
    ASSERT_FALSE(first.empty());
    const ByteStr copy = Collect(fd, 500, 30);
    EXPECT_EQ(copy, first);
    // Allows 5 ms of slack below the 60 ms gap between the reply and its copy.
    EXPECT_GE(Ms() - t0, 55);
    // the next request is answered once
    const ByteStr again = serial ? pty->RawFrame(PtyMaster::WithCrc(static_cast<char>(0xEE) + req), 500, 90)
                                 : tcp->Raw(req, 500, 90);
    EXPECT_EQ(again.size(), first.size());
  }
}

// A late reply arrives after its time; a chattering serial line carries noise while idle
// and is quiet again once the fault is cleared.
TEST(EmuFaults, LateReplyAndChatteringLine) {
  ServerOptions o = Serial();
  o.faults = {"late nth=1"};
  auto s = StartEmu("vex324", o);
  PtyMaster m(s->PtyPath(), 57600);
  const ByteStr frame = PtyMaster::WithCrc(B({0xEE, 3, 0, 2, 0, 1}));
  const ByteStr ok = PtyMaster::WithCrc(B({0xEE, 3, 2, 0x66, 0x54}));
  int64_t t0 = Ms();
  // The 250 ms window ends before the 300 ms lateness, so the first read sees nothing. The reply
  // is then collected separately.
  EXPECT_TRUE(m.RawFrame(frame, 250, 20).empty());
  EXPECT_EQ(Collect(m.fd_, 500, 20), ok);
  EXPECT_GE(Ms() - t0, 295);  // 300 ms unless given
  EXPECT_EQ(s->Control("fault chatter ms=2"), "ok");
  t0 = Ms();
  const ByteStr noise = Collect(m.fd_, 100, 100);
  // 100 ms at one byte per 2 ms would give about 50 bytes. The bound of 20 leaves room for
  // scheduling.
  EXPECT_GE(noise.size(), 20u);  // about one byte every 2 ms
  // The listing fills in the default ms=300 and still shows the late fault after it has fired
  // once.
  EXPECT_EQ(s->Control("faults"), "ok [late nth=1 ms=300] [chatter ms=2]");
  EXPECT_EQ(s->Control("faults clear"), "ok");
  // Drains bytes that were already in flight when the fault was cleared, before the line is
  // checked for quiet.
  Collect(m.fd_, 50, 10);
  EXPECT_TRUE(Collect(m.fd_, 100, 100).empty());
  EXPECT_EQ(m.RawFrame(frame, 500, 20), ok);
}

// With --pace a request is taken only after its time on the wire: a 9600 bit/s write of
// 123 registers (255 bytes) occupies the line for 292 ms before the device can answer.
TEST(EmuSerial, PacedRequestsTakeTheirLineTime) {
  for (bool pace : {false, true}) {
    SCOPED_TRACE(pace ? "paced" : "unpaced");
    ServerOptions o = Serial(9600);
    o.pace = pace;
    o.faults = {};
    auto s = StartEmu("vex324", o);
    PtyMaster m(s->PtyPath(), 9600);
    std::vector<uint16_t> v(123, 0);
    // 1 address + 1 function + 2 start + 2 count + 1 byte count + 246 data + 2 CRC = 255 bytes.
    const ByteStr frame = PtyMaster::WithCrc(static_cast<char>(0xEE) + WriteReq(0x4000, v));
    ASSERT_EQ(frame.size(), 255u);
    const int64_t t0 = Ms();
    const ByteStr r = m.RawFrame(frame, 1000, 30);
    const int64_t took = Ms() - t0;
    ASSERT_FALSE(r.empty());  // an exception reply is enough: the device saw the request
    if (pace)
      EXPECT_GE(took, 255 * 11 * 1000 / 9600);
    else
      EXPECT_LT(took, 150);
  }
}

TEST(EmuFaults, BadFaultTextIsRefusedWithTheReason) {
  // The rejected inputs are empty text, an unknown kind, a key without a value, a non-numeric
  // value, a value out of range, an unknown key and a zero period.
  const char* bad[] = {
      "",           "explode", "delay ms", "delay ms=x", "delay ms=70000", "noreply color=3", "chatter ms=0",
      "lost ms=abc"};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_THROW(ParseFault(b), Exception);
  }
  // FaultText writes the kind, then fn, every/nth and reg, then the kind's own parameters,
  // whatever the input order.
  EXPECT_EQ(FaultText(ParseFault("split ms=20 at=4 fn=3 nth=2")), "split fn=3 nth=2 ms=20 at=4");
  // Defaults are filled in when omitted: 300 ms for late and 20 ms for dup.
  EXPECT_EQ(FaultText(ParseFault("late fn=3")), "late fn=3 ms=300");
  EXPECT_EQ(FaultText(ParseFault("dup nth=1")), "dup nth=1 ms=20");
  EXPECT_EQ(FaultText(ParseFault("lost every=2")), "lost every=2");
  EXPECT_EQ(FaultText(ParseFault("noreply reg=11 fn=3")), "noreply fn=3 reg=11");
  // 65536 is one past the 16-bit register range.
  EXPECT_THROW(ParseFault("noreply reg=65536"), Exception);
}

// reg= counts only the requests that name that address first: the second read of registers
// 11-12 fails whatever else was read around it.
TEST(EmuFaults, RegisterChoosesTheRequestsCounted) {
  FaultPlan plan;
  plan.Add(ParseFault("exception fn=3 reg=11 nth=2"));
  const struct {
    uint8_t fn;
    int reg;
    bool fires;
  } requests[] = {{3, 13, false}, {3, 11, false}, {16, 11, false}, {3, 14, false},
                  {3, 11, true},  {3, 11, false}, {3, -1, false}};
  for (const auto& r : requests) {
    SCOPED_TRACE(std::to_string(r.fn) + " at " + std::to_string(r.reg));
    EXPECT_EQ(plan.Match(r.fn, r.reg).size(), r.fires ? 1u : 0u);
  }
}

// ---- control ----

TEST(EmuControl, CommandsChangeInputsFaultsAndState) {
  auto s = StartEmu("vex324", Tcp());
  struct Step {
    const char* cmd;
    const char* reply;  // expected reply prefix
  };
  const Step steps[] = {
      {"set 3", "ok"},
      {"set 24", "ok"},
      {"inputs", "ok 3 24"},
      {"toggle 3", "ok"},
      {"inputs", "ok 24"},
      {"clear all", "ok"},
      {"inputs", "ok"},
      {"set 25", "error: Input out of range"},
      {"set x", "error"},
      {"bogus", "error: Unknown command"},
      {"fault noreply fn=3", "ok"},
      {"faults", "ok [noreply fn=3]"},
      {"fault clear", "ok"},
      {"faults", "ok"},
      {"state", "ok model=vex324 boot=0 app=$0854 config=Good slave=1"},
      {"demo maybe", "error"},
      {"wait 10", "error"},
      {"run /nonexistent/scenario", "error: Cannot open scenario"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.cmd);
    const std::string r = s->Control(st.cmd);
    // Only a prefix is compared, so error replies may carry more text after the reason.
    EXPECT_EQ(r.substr(0, std::string(st.reply).size()), st.reply) << r;
  }
  // a fault set from the control interface hits the next request
  TcpMaster m(s->TcpPort());
  // Exception code 4 is expected to reach the master as exFailure on the very next read only.
  EXPECT_EQ(s->Control("fault exception code=4 fn=3 nth=1"), "ok");
  int ex = 0;
  m.Read(0, 1, &ex);
  EXPECT_EQ(ex, exFailure);
  m.Read(0, 1, &ex);
  EXPECT_EQ(ex, 0);
}

TEST(EmuControl, ScenarioFileRunsWithItsWaits) {
  auto s = StartEmu("vex936", Tcp());
  const std::string path = std::string(VEX_BINARY_DIR) + "/emu_scenario.txt";
  {
    std::ofstream f(path);
    // The scenario turns on input 1, waits 40 ms, then turns on 36 and clears 1.
    f << "# a short burst\nset 1\nwait 40\nset 36\nclear 1\n";
  }
  EXPECT_EQ(s->Control("run " + path), "ok");
  // 10 ms falls inside the 40 ms wait, so only input 1 should be on.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(s->Control("inputs"), "ok 1");
  const int64_t end = Ms() + 2000;
  while (s->ScenarioRunning() && Ms() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(s->Control("inputs"), "ok 36");
  std::remove(path.c_str());
}

TEST(EmuControl, ControlSocketAnswersLines) {
  ServerOptions o = Tcp();
  // Port 0 for the control socket is resolved like the Modbus port and read back through
  // ControlPort().
  o.controlPort = 0;
  auto s = StartEmu("tord48", o);
  ASSERT_GT(s->ControlPort(), 0);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(s->ControlPort()));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  const std::string cmds = "set 48\ninputs\n";
  ASSERT_EQ(write(fd, cmds.data(), cmds.size()), static_cast<ssize_t>(cmds.size()));
  ByteStr got;
  const int64_t end = Ms() + 1000;
  while (std::count(got.begin(), got.end(), '\n') < 2 && Ms() < end) got += Collect(fd, 200, 20);
  EXPECT_EQ(got, "ok\nok 48\n");
  close(fd);
  // Takes the device's mutex before reading its input state directly from the test thread.
  std::lock_guard<std::mutex> lock(s->Dev().Mutex());
  EXPECT_TRUE(s->Dev().Input(48));
}

TEST(EmuServerLife, StartStopAndRestartOnFreshPorts) {
  // Three start/stop cycles on new ports check that both transports come up again each time.
  for (int i = 0; i < 3; ++i) {
    ServerOptions o = Tcp();
    o.serial = true;
    auto s = StartEmu("vex216", o);
    TcpMaster t(s->TcpPort());
    EXPECT_EQ(t.Reg(2), 0x6546);
    PtyMaster p(s->PtyPath(), 57600);
    EXPECT_EQ(p.Reg(2), 0x6546);
    s->Stop();
  }
  ServerOptions bad;
  bad.serial = true;
  bad.baud = 12345;
  // 12345 is not an accepted rate and 'X' not an accepted parity, so each must make construction
  // throw.
  EXPECT_THROW(EmuServer(MakeDevice(ModelFor("vex324")), bad), Exception);
  bad.baud = 9600;
  bad.parity = 'X';
  EXPECT_THROW(EmuServer(MakeDevice(ModelFor("vex324")), bad), Exception);
}

}  // namespace
}  // namespace vex::emu::test

namespace vex::emu::test {
namespace {

TEST(EmuControl, DemoChangesFieldInputsByItself) {
  ServerOptions o;
  o.tcpPort = 0;
  o.demo = true;
  // A fixed seed makes the demo's input changes repeatable between runs.
  o.seed = 3;
  auto s = StartEmu("vex308", o);
  std::string seen = "ok";
  const int64_t end = Ms() + 3000;
  // Polls every 20 ms, for up to 3 s, until the input list is no longer the bare "ok" that means
  // no input is on.
  while (seen == "ok" && Ms() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = s->Control("inputs");
  }
  EXPECT_NE(seen, "ok");  // some input went on
  EXPECT_EQ(s->Control("demo off"), "ok");
}

}  // namespace
}  // namespace vex::emu::test

#include <sys/resource.h>

namespace vex::emu::test {
namespace {

// Returns the whole process's user plus system CPU time in microseconds, test threads included.
int64_t CpuUs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// A delayed reply with a second one queued behind it, and a paced slow line: the server
// waits in poll for its deadlines instead of spinning.
TEST(EmuServerLife, WaitsWithoutSpinning) {
  ServerOptions o;
  o.tcpPort = 0;
  o.serial = true;
  o.baud = 1200;
  o.pace = true;
  // Delays only the first read, so the second request on the same connection is held behind it.
  o.faults = {"delay ms=300 nth=1 fn=3"};
  auto s = StartEmu("vex324", o);
  TcpMaster m(s->TcpPort());
  PtyMaster p(s->PtyPath(), 1200);
  ByteStr two;
  for (uint16_t t : {1, 2}) {
    Put16(two, t);
    Put16(two, 0);
    Put16(two, 6);
    two.push_back(1);
    two += ReadReq(0x03, 2, 1);
  }
  const int64_t cpu0 = CpuUs(), t0 = Ms();
  ASSERT_EQ(write(m.fd_, two.data(), two.size()), static_cast<ssize_t>(two.size()));
  // 16 registers at 1200 bit/s: 37 bytes of 9.2 ms each
  const ByteStr paced = p.RawFrame(PtyMaster::WithCrc(B({0xEE, 3, 0, 0, 0, 16})), 1500, 60);
  const ByteStr r = Collect(m.fd_, 1000, 50);
  const int64_t wall = Ms() - t0, cpu = CpuUs() - cpu0;
  ASSERT_EQ(r.size(), 22u);
  // Although the first reply is delayed, replies must leave in request order.
  EXPECT_EQ(Get16(r, 0), 1);  // in order, the delayed one first
  EXPECT_EQ(paced.size(), 37u);
  EXPECT_GE(wall, 300);
  // CPU time must stay under a quarter of elapsed time: for 400 ms of wall time the limit is
  // 100,000 µs.
  EXPECT_LT(cpu, wall * 1000 / 4) << "cpu " << cpu << " us in " << wall << " ms";
}

}  // namespace
}  // namespace vex::emu::test
