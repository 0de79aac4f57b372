// The rack module screens against the simulated modules: the 48-input module polled for its
// status or served by its sequence stream, the I/O module's lamps, slot fields, boxes, ramps and
// commands, the held lamp test, and the scan and closing rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/Vex733sim.h"
#include "monitor/Vex748sim.h"
#include "tests/monitor/SimRig.h"

namespace vex::simtest {
namespace {

// Idle passes of the screen until `ok` holds (the device runs on its own clock); about 3 s at most.
bool PassUntil(TRackSim& s, const std::function<bool()>& ok) {
  // The condition is checked after each pass, so this returns on the first pass where it holds.
  // 300 passes with 10 ms sleeps give the 3 s bound, and false is left for the caller to assert
  // on.
  for (int i = 0; i < 300; ++i) {
    s.AppIdle();
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A fixed number of passes with no condition, used to show that nothing changes afterwards.
void Passes(TRackSim& s, int n) {
  for (int i = 0; i < n; ++i) {
    s.AppIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A rig with the screen scanning the module.
struct RackRig : SimRig {
  // pick chooses which screen of the instances the rig drives. The screen is given the rig's clock
  // before Show and StartScan, and scanning must be on when the constructor ends.
  RackRig(const std::string& model, int edition, TRackSim& (*pick)(TInstances&)) : SimRig(model, edition) {
    sim = &pick(*in);
    sim->Clock = &clock;
    sim->Show();
    sim->StartScan();
    EXPECT_TRUE(sim->Scanning());
  }
  // Waits until the module itself reports input n on (its detection time has passed).
  void InputSeen(int n) {
    // Inputs are packed 16 to a register from 52. For example, input 17 is bit 0 of 53, and input
    // 48 is bit 15 of 54.
    const int reg = 52 + (n - 1) / 16;
    bool seen = false;
    for (int i = 0; i < 300 && !seen; ++i) {
      // Reads the device through Ports1, not through the screen, so the wait is on the device's
      // own detection and not on the lamps.
      seen = in->Ports1.ModRead(reg, false) >> ((n - 1) % 16) & 1;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(seen) << "input " << n;
  }
  // Only a red lamp counts as lit. Numbers are 1-based.
  std::vector<int> LitInputs() const {
    std::vector<int> v;
    for (size_t i = 0; i < sim->Inputs.size(); ++i)
      if (sim->Inputs[i].Color == clLampRed) v.push_back(static_cast<int>(i) + 1);
    return v;
  }
  // The sequence numbers of the event window's lines, in order.
  std::vector<int> EventSeqs() const {
    std::vector<int> v;
    // Lines without a " Seq=n " field are skipped.
    static const std::regex seq(" Seq=(\\d+) ");
    for (const std::string& l : in->Event1.Lines()) {
      std::smatch m;
      if (std::regex_search(l, m, seq)) v.push_back(std::stoi(m[1]));
    }
    return v;
  }
  TRackSim* sim = nullptr;
};

// These are plain functions so RackRig can take them as pointers. UntickingClosesTheLink also
// compares them to choose the model.
TRackSim& Pick748(TInstances& in) { return in.Vex748sim1; }
TRackSim& Pick733(TInstances& in) { return in.Vex733sim1; }

// The cast holds only for a rig built with the matching pick.
TVex748sim1& S748(RackRig& r) { return static_cast<TVex748sim1&>(*r.sim); }
TVex733sim1& S733(RackRig& r) { return static_cast<TVex733sim1&>(*r.sim); }

// ---- the 48-input module ----

TEST(Vex748Sim, StatusPollOfEarlyEditionsShowsInputsAndEvents) {
  // Edition 3 is status-polled. The fault on function 20 makes stream requests fail, so the lamps
  // and records here can only come from polling.
  RackRig r("tord48", 3, Pick748);
  EXPECT_EQ(S748(r).PollMessage(), WM_POLL);
  r.Emu("fault exception code=4 fn=20");  // the stream is not used by this edition
  r.in->Event1.Visible = true;
  for (int n : {1, 17, 48}) r.Emu("set " + std::to_string(n));
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.LitInputs() == std::vector<int>{1, 17, 48}; }));
  EXPECT_EQ(r.sim->Status.Color, clLampGreen) << "configuration good";
  EXPECT_TRUE(r.sim->Scanning());
  // At least four lines: the power-up record plus the three SETs.
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.in->Event1.Lines().size() >= 4; }));
  const auto& lines = r.in->Event1.Lines();
  EXPECT_NE(lines[0].find(" Seq=1 POWER"), std::string::npos) << lines[0];
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  for (const char* ch : {"SET Channel=1\n", "SET Channel=17\n", "SET Channel=48\n"})
    EXPECT_NE(all.find(ch), std::string::npos) << ch << " in\n" << all;
  EXPECT_EQ(r.sim->TimeLine.rfind("Read=", 0), 0u) << r.sim->TimeLine;
  EXPECT_NE(r.sim->TimeLine.find("  Elapsed=00:00:"), std::string::npos) << "counted from the scan's start";
}

TEST(Vex748Sim, SekansEditionIsNeverStatusPolled) {
  // Edition 5 is served by the sequence stream.
  RackRig r("tord48", 5, Pick748);
  EXPECT_EQ(S748(r).PollMessage(), WM_SEKANS);
  r.in->Event1.Visible = true;
  r.Emu("set 5");
  // The input must be on at the device before register reads are faulted. From then on, lamps and
  // records can arrive only through the stream, and LastError must stay empty.
  r.InputSeen(5);
  r.Emu("fault noreply fn=3");  // a status poll, or any other register read, would fail now
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.LitInputs() == std::vector<int>{5}; }));
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.EventSeqs() == std::vector<int>{1, 2}; }));
  // Seq holds the number of the last record shown.
  EXPECT_EQ(S748(r).Seq, 2u);
  Passes(*r.sim, 10);
  EXPECT_EQ(r.EventSeqs(), (std::vector<int>{1, 2})) << "each record once";
  EXPECT_TRUE(r.sim->Scanning());
  EXPECT_TRUE(r.in->Ports1.Text(TConsoleText::LastError).empty())
      << r.in->Ports1.Text(TConsoleText::LastError);
  EXPECT_EQ(r.sim->TimeLine.rfind("Read=", 0), 0u);
}

// Worked numbers, with the 51-byte case below: the status part is 16 bytes and a record is 18
// bytes. So 15 falls one byte short of the status, and 33 is the status plus 17 bytes of a record.
struct CutCase {
  const char* name;
  const char* cut;  // bytes a stream reply carries at most
  bool status;      // the status part reaches the lamps and the time line
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const CutCase kCuts[] = {
    {"NoBytes", "0", false},
    {"HalfTheStatus", "10", false},
    {"OneByteShortOfTheStatus", "15", false},
    {"StatusPartOnly", "16", true},
    {"StatusAndAShortRecord", "33", true},
};

class Vex748Cut : public ::testing::TestWithParam<CutCase> {};

// In every cut, no record reaches the window and Seq stays 0. Yet scanning goes on and each of the
// 10 passes polls, so a short reply is not treated as a failure.
TEST_P(Vex748Cut, ShortRepliesShowNoRecord) {
  const CutCase& c = GetParam();
  RackRig r("tord48", 5, Pick748);
  r.Emu(std::string("stream ") + c.cut);
  r.in->Event1.Visible = true;
  r.Emu("set 7");
  r.InputSeen(7);
  Passes(*r.sim, 10);
  EXPECT_EQ(r.LitInputs(), c.status ? std::vector<int>{7} : std::vector<int>{});
  EXPECT_EQ(r.sim->TimeLine.empty(), !c.status);
  EXPECT_TRUE(r.in->Event1.Lines().empty()) << "no whole record";
  EXPECT_EQ(S748(r).Seq, 0u);
  EXPECT_TRUE(r.sim->Scanning());
  EXPECT_GE(r.sim->Polls, 10u);
}

INSTANTIATE_TEST_SUITE_P(Replies, Vex748Cut, ::testing::ValuesIn(kCuts),
                         [](const auto& i) { return std::string(i.param.name); });

// 51 = 16 + 18 + 17: one whole record per reply, plus a partial one that ends the walk and is read
// whole on the next poll.
TEST(Vex748Sim, ShortRecordEndsTheWalkAndComesNextTime) {
  RackRig r("tord48", 5, Pick748);
  r.Emu("stream 51");  // the status part, one record and 17 bytes of the next
  r.in->Event1.Visible = true;
  for (int n = 1; n <= 3; ++n) {
    r.Emu("set " + std::to_string(n));
    r.InputSeen(n);
  }
  // power-up and three SET events: one record per poll, each shown once, in order
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.EventSeqs().size() >= 4; }));
  Passes(*r.sim, 5);
  EXPECT_EQ(r.EventSeqs(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(S748(r).Seq, 4u);
}

// While the event window is hidden the lamps still follow the device but Seq stays 0. Once it is
// shown, the waiting records 1 and 2 appear.
TEST(Vex748Sim, RecordsWaitWhileTheEventWindowIsHidden) {
  RackRig r("tord48", 5, Pick748);
  r.Emu("set 2");
  r.InputSeen(2);
  Passes(*r.sim, 5);
  EXPECT_EQ(S748(r).Seq, 0u) << "records are walked only for the event window";
  EXPECT_EQ(r.LitInputs(), std::vector<int>{2});
  r.in->Event1.Visible = true;
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.EventSeqs() == std::vector<int>{1, 2}; }));
}

// A board swapped for another on the same link: the new board numbers its records on its own,
// below the last number the screen saw of the old one. Its records are still shown, from its first.
TEST(Vex748Sim, AnotherBoardOnTheLinkIsStreamedFromItsFirstRecord) {
  RackRig r("tord48", 5, Pick748);
  r.in->Event1.Visible = true;
  for (int n = 1; n <= 4; ++n) {
    r.Emu("set " + std::to_string(n));
    r.InputSeen(n);
  }
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return S748(r).Seq == 5; }));

  // Same model and edition, but another identity and its own numbering. Its records start at 1,
  // below the 5 already seen.
  auto spare = emu::test::StartEmu("tord48", {}, 5);
  {
    std::lock_guard<std::mutex> lock(spare->Dev().Mutex());
    spare->Dev().SetIdentity(2, 0, 1);
    spare->Dev().SetInput(7, true);
  }
  // The order matters: unticking stops the scan, the window is cleared, the TCP port field is
  // pointed at the spare, and only then is the scan started again.
  r.sim->CheckBox1.Checked = false;  // the technician stops the scan, swaps the board, starts again
  r.sim->CheckBox1Click();
  r.in->Event1.Clear();
  r.in->Ports1.LabeledEdit31 = std::to_string(spare->TcpPort());
  r.sim->StartScan();
  ASSERT_TRUE(r.sim->Scanning());
  // the spare's power-up and its SET of input 7
  EXPECT_TRUE(PassUntil(*r.sim, [&] {
    return r.EventSeqs() == std::vector<int>{1, 2};
  })) << r.in->Event1.Text();
  Passes(*r.sim, 5);
  EXPECT_EQ(r.EventSeqs(), (std::vector<int>{1, 2})) << "each record once";
  // Seq falls back to the spare's count instead of staying at 5.
  EXPECT_EQ(S748(r).Seq, 2u);
}

// ---- the I/O module ----

struct SlotCase {
  const char* name;
  // Emulator commands run before the screen is checked.
  std::vector<std::string> bench;
  std::array<const char*, 3> texts;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

// A type missing from the list shows as "Undef". In Unlisted, slot 2 keeps its delivered card.
const SlotCase kSlotCases[] = {
    {"AsDelivered", {}, {"$4C, Relay-8x5A", "$26, SSR-4x6A", "$83, Relay-8x8A"}},
    {"EmptyAndInputCard", {"slot 1 0", "slot 2 $15"}, {"$00, Empty", "$15, Input-16x", "$83, Relay-8x8A"}},
    {"Unlisted", {"slot 3 $99", "slot 1 $83"}, {"$83, Relay-8x8A", "$26, SSR-4x6A", "$99, Undef"}},
};

class Vex733Slots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(Vex733Slots, SlotFieldsShowTypeAndName) {
  const SlotCase& c = GetParam();
  RackRig r("vald3", -1, Pick733);
  for (const std::string& b : c.bench) r.Emu(b);
  TVex733sim1& s = S733(r);
  // Waits on slots 1 and 3 only, then checks all three.
  ASSERT_TRUE(PassUntil(s, [&] { return s.Slots[0] == c.texts[0] && s.Slots[2] == c.texts[2]; }))
      << s.Slots[0] << " | " << s.Slots[1] << " | " << s.Slots[2];
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s.Slots[static_cast<size_t>(k)], c.texts[static_cast<size_t>(k)]);
}

INSTANTIATE_TEST_SUITE_P(Bench, Vex733Slots, ::testing::ValuesIn(kSlotCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Vex733Sim, LampsBarAndIrigB) {
  RackRig r("vald3", -1, Pick733);
  TVex733sim1& s = S733(r);
  r.Emu("irig on");
  r.Emu("outfault 2 on");
  r.Emu("set 1");
  r.Emu("set 40");
  // Register 64 must start at 0, so the write below is the only command.
  ASSERT_TRUE(r.in->Ports1.ModRead(64, false) == 0);
  r.in->Ports1.ModWrite(64, 0x0001, false);  // output 1 commanded elsewhere
  ASSERT_TRUE(PassUntil(s, [&] { return r.LitInputs() == std::vector<int>{1, 40}; }));
  // Active equals the two set inputs.
  EXPECT_EQ(s.Active, 2);
  EXPECT_EQ(s.IrigSync.Color, clLampYellow);
  EXPECT_EQ(s.IrigLock.Color, clLampYellow);
  EXPECT_EQ(s.Outputs[0].Color, clLampRed);
  EXPECT_EQ(s.Outputs[1].Color, clLampOff);
  EXPECT_EQ(s.Faults[1].Color, clLampRed) << "the failed output";
  EXPECT_EQ(s.Faults[0].Color, clLampOff);
  EXPECT_TRUE(s.Boxes.Out[0].Checked) << "the box follows the command word";
  EXPECT_FALSE(s.Boxes.CmdFlg) << "and that is no click";
  r.Emu("irig off");
  ASSERT_TRUE(PassUntil(s, [&] { return s.IrigSync.Color == clLampOff; }));
  EXPECT_EQ(s.IrigLock.Color, clLampOff);
}

TEST(Vex733Sim, TwoClicksBetweenPollsSendOnlyTheSecond) {
  RackRig r("vald3", -1, Pick733);
  TVex733sim1& s = S733(r);
  // Two clicks fall between passes. Only the second, output 4 (bit 3, 0x0008), is written, and the
  // group's override turns grey once a box is clicked.
  s.AppIdle();
  s.OutClick(0, true);
  s.OutClick(3, true);
  EXPECT_EQ(s.Boxes.Override[0], TVex733Boxes::TTri::Grayed);
  s.AppIdle();
  EXPECT_EQ(r.in->Ports1.ModRead(64, false), 0x0008);
  s.AppIdle();
  EXPECT_FALSE(s.Boxes.Out[0].Checked) << "the first click was not sent: its box follows the device";
  EXPECT_TRUE(s.Boxes.Out[3].Checked);
  ASSERT_TRUE(PassUntil(s, [&] { return s.Outputs[3].Color == clLampRed; }));

  // An outside write of 0x0018 lands after the click. The screen reads before writing and clears
  // only bit 3, which leaves 0x0010.
  s.OutClick(3, false);  // read-modify-write keeps the other bits
  r.in->Ports1.ModWrite(64, 0x0018, false);
  s.AppIdle();
  EXPECT_EQ(r.in->Ports1.ModRead(64, false), 0x0010);
  s.OutClick(8 + 2, true);  // output 19: second slot, bit 2
  s.AppIdle();
  EXPECT_EQ(r.in->Ports1.ModRead(65, false), 0x0004);
}

TEST(Vex733Sim, PulseBoxesWriteOnlyTheirBit) {
  RackRig r("vald3", -1, Pick733);
  TVex733sim1& s = S733(r);
  // The unlock pair comes before register 21, slot 1's pulse length, can be set.
  r.in->Ports1.ModWrite(15, 0, false);  // unlocked for the configuration write
  r.in->Ports1.ModWrite(15, 0x1234, false);
  r.in->Ports1.ModWrite(21, 5000, false);  // slot 1 pulses last 5 s
  s.PulseClick(0, true);
  s.AppIdle();
  s.PulseClick(1, true);
  s.AppIdle();
  // Each click writes only its own bit of register 70, so 0x0003 shows the first pulse was not
  // cleared by the second write.
  EXPECT_EQ(r.in->Ports1.ModRead(70, false), 0x0003) << "the first pulse still runs";
  s.PulseClick(0, false);  // writes 0: the pulses run on
  s.AppIdle();
  EXPECT_EQ(r.in->Ports1.ModRead(70, false), 0x0003);
  s.AppIdle();
  EXPECT_TRUE(s.Boxes.Pul[0].Checked) << "the box follows the running pulse";
  EXPECT_TRUE(s.Boxes.Pul[1].Checked);
  EXPECT_EQ(s.Outputs[0].Color, clLampRed);
}

// A checked override ramps group 1's command bits up, at most one per pass, until all eight are
// set (0x00FF). The loop stops after 100 passes, so a stuck ramp cannot hang the test.
TEST(Vex733Sim, OverrideRampTicksOneBoxPerPass) {
  RackRig r("vald3", -1, Pick733);
  TVex733sim1& s = S733(r);
  s.AppIdle();
  s.OverrideClick(0, TVex733Boxes::TTri::Checked);
  // Counts group 1's commanded outputs, the low byte of the screen's command word.
  auto bits = [&] { return std::popcount(static_cast<unsigned>(s.Sta[Vex733Words::cCmd] & 0xFF)); };
  int before = bits();
  int passes = 0;
  while (bits() < 8 && passes < 100) {
    s.AppIdle();
    ++passes;
    const int now = bits();
    EXPECT_LE(now - before, 1) << "pass " << passes;
    before = now;
  }
  EXPECT_EQ(r.in->Ports1.ModRead(64, false), 0x00FF);
  EXPECT_EQ(s.Sta[Vex733Words::cCmd + 1], 0) << "the other groups' overrides stay grey";
  s.OverrideClick(0, TVex733Boxes::TTri::Unchecked);
  // Unchecking ramps the same bits back down to 0.
  ASSERT_TRUE(PassUntil(s, [&] { return s.Sta[Vex733Words::cCmd] == 0; }));
  s.OverrideClick(0, TVex733Boxes::TTri::Checked);
  s.AppIdle();
  // A box click during a ramp stops it: the override goes back to grey and the ramp gets no
  // further than the bits it had set.
  s.OutClick(5, false);  // entering a box of the group stops its ramp
  Passes(s, 10);
  EXPECT_EQ(s.Boxes.Override[0], TVex733Boxes::TTri::Grayed);
  EXPECT_LE(std::popcount(static_cast<unsigned>(r.in->Ports1.ModRead(64, false))), 2);
}

TEST(Vex733Sim, HeldLampTestLightsEveryInput) {
  RackRig r("vald3", -1, Pick733);
  TVex733sim1& s = S733(r);
  // While the key is held, Sta[3] carries cTstPnd and all 48 inputs read active. Releasing it
  // clears both.
  s.LampTestDown();
  ASSERT_TRUE(PassUntil(s, [&] { return (s.Sta[3] & cTstPnd) && s.Active == 48; }));
  EXPECT_EQ(r.LitInputs().size(), 48u);
  s.LampTestUp();
  ASSERT_TRUE(PassUntil(s, [&] { return !(s.Sta[3] & cTstPnd) && s.Active == 0; }));
}

// ---- scanning and closing ----

TEST(RackSim, UntickingClosesTheLink) {
  // The same check runs on both screens; comparing pick chooses the emulator model.
  for (TRackSim& (*pick)(TInstances&) : {Pick748, Pick733}) {
    RackRig r(pick == Pick748 ? "tord48" : "vald3", -1, pick);
    // Waits until a lamp has left Off, proof that a poll got through, before unticking.
    ASSERT_TRUE(PassUntil(
        *r.sim, [&] { return r.sim->Power.Color != clLampOff || r.sim->Status.Color != clLampOff; }));
    r.sim->CheckBox1.Checked = false;
    r.sim->CheckBox1Click();
    EXPECT_FALSE(r.in->Ports1.ConnectPortChecked()) << r.sim->Name;
    EXPECT_EQ(r.sim->Status.Color, clLampOff);
    EXPECT_EQ(r.sim->Power.Color, clLampOff);
    // Unticking keeps the screen open; closing it is handled by FormClose below.
    EXPECT_TRUE(r.sim->Visible);
  }
}

TEST(RackSim, ClosingUnticksAndClosesTheLink) {
  RackRig r("vald3", -1, Pick733);
  r.Emu("set 3");
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.LitInputs() == std::vector<int>{3}; }));
  // Closing stops the scan, hides the screen, drops the link and clears the lamps, all in one
  // call.
  r.sim->FormClose();
  EXPECT_FALSE(r.sim->Scanning());
  EXPECT_FALSE(r.sim->Visible);
  EXPECT_FALSE(r.in->Ports1.ConnectPortChecked());
  EXPECT_TRUE(r.LitInputs().empty()) << "the lamps are cleared";
}

// A Vex733 screen against a 48-input module stays open until Discovery identifies the module. It
// closes on the next pass after that, while the Vex748 screen stays open.
TEST(RackSim, AnotherFamilyClosesTheScreen) {
  SimRig r("tord48", 3);
  TVex733sim1& s = r.in->Vex733sim1;
  s.Clock = &r.clock;
  s.Show();
  s.AppIdle();
  EXPECT_TRUE(s.Visible) << "nothing identified yet: the screen waits";
  r.in->Ports1.Button1Click();  // "Discovery" finds the 48-input module
  s.AppIdle();
  EXPECT_FALSE(s.Visible);
  TVex748sim1& m = r.in->Vex748sim1;
  m.Clock = &r.clock;
  m.Show();
  m.AppIdle();
  EXPECT_TRUE(m.Visible);
}

// It takes two passes. The first fails its poll, the link is closed and LastError is filled in.
// The second sees the closed link and stops scanning, and the lamps keep their last state.
TEST(RackSim, FailedPollStopsScanningAndKeepsTheLamps) {
  RackRig r("vald3", -1, Pick733);
  r.Emu("set 9");
  ASSERT_TRUE(PassUntil(*r.sim, [&] { return r.LitInputs() == std::vector<int>{9}; }));
  r.Emu("fault noreply fn=3");
  r.sim->AppIdle();  // the poll fails: the application's handler closes the link
  EXPECT_FALSE(r.in->Ports1.ConnectPortChecked());
  EXPECT_FALSE(r.in->Ports1.Text(TConsoleText::LastError).empty());
  r.sim->AppIdle();  // the gate sees the closed link
  EXPECT_FALSE(r.sim->Scanning());
  EXPECT_EQ(r.LitInputs(), std::vector<int>{9});
}

TEST(RackSim, ShowEventsStartsTheScan) {
  SimRig r("vald3");
  TVex733sim1& s = r.in->Vex733sim1;
  s.Clock = &r.clock;
  s.Show();
  // One click both shows the event window and starts the scan, connecting the link without a
  // separate tick.
  s.Button5.Click();
  EXPECT_TRUE(r.in->Event1.Visible);
  EXPECT_TRUE(s.Scanning());
  EXPECT_TRUE(r.in->Ports1.ConnectPortChecked());
  EXPECT_EQ(r.in->Ports1.BotMod, 0x63);
}

}  // namespace
}  // namespace vex::simtest
