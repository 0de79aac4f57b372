// What the user does while a screen scans: a click made while a poll's transaction processes
// messages reaches the device once (replayed at the next idle pass), a held TEST goes on with
// every poll, unticking "Start Scan" in the middle of a poll leaves a clean panel, closing the
// link between two transactions of a poll stops the scan without an error, and the time lines
// agree with the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "comm/Event.h"
#include "monitor/SimSampling.h"
#include "monitor/Vex733sim.h"
#include "tests/monitor/SimRig.h"

namespace vex::simtest {
namespace {

size_t Count(const std::deque<std::string>& lines, const std::string& part) {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Requests sent with these bytes (a write's reply may repeat them).
size_t Sent(const std::deque<std::string>& lines, const std::string& frame) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind("Tx", 0) == 0 && l.find(frame) != std::string::npos;
  }));
}

TVexSim& Sim(SimRig& r, const std::string& name) {
  for (TVexSim* s : r.in->Simulators())
    if (s->Name == name) return *s;
  throw Exception("no " + name);
}

// Runs `hand` once from the hub's message processing while the next transaction runs.
struct Hand {
  Hand(TPorts1& p, std::function<void()> f) : ports(p), hand(std::move(f)) {
    ports.ProcessMessages = [this] {
      if (!done && ports.ComBsy) {
        done = true;
        hand();
      }
    };
  }
  ~Hand() { ports.ProcessMessages = nullptr; }
  TPorts1& ports;
  std::function<void()> hand;
  bool done = false;
};

// ---- clicks during a poll -------------------------------------------------------------

struct ClickCase {
  const char* model;
  const char* sim;
  const char* what;
  std::function<void(TVexSim&)> setup;  // before the scan's first poll
  std::function<void(TVexSim&)> click;
  const char* frame;  // the request's bytes in the log, from the function code on
};

std::vector<ClickCase> ClickCases() {
  auto none = [](TVexSim&) {};
  auto dx = [](TVexSim& s) { s.DxMode = true; };
  return {
      {"vex324", "Vex324sim1", "Reset", none, [](TVexSim& s) { s.Button1.Click(); },
       "10 00 0F 00 01 02 00 81"},
      {"vex324", "Vex324sim1", "WindowPress", none, [](TVexSim& s) { s.LabelX01Click(7); },
       "10 00 0F 00 01 02 00 07"},
      {"vex936", "Vex936sim1", "DxNumberLabel", dx, [](TVexSim& s) { s.LabelX01Click(5); }, "05 B0 04 FF 00"},
      {"vex936", "Vex936sim1", "DxActivation", dx, [](TVexSim& s) { s.LabelA01Click(9); }, "05 B1 08 FF 00"},
      {"vex216", "Vex216sim1", "WindowPress", none, [](TVexSim& s) { s.LabelX01Click(3); },
       "10 00 0F 00 01 02 00 03"},
  };
}

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.model << " " << c.what; }

class ClickDuringPoll : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickDuringPoll, ReachesTheDeviceOnceAtTheNextIdlePass) {
  const ClickCase& c = GetParam();
  SimRig r(c.model);
  TVexSim& s = Sim(r, c.sim);
  TPorts1& p = r.in->Ports1;
  s.Show();
  s.StartScan();
  c.setup(s);
  p.CheckBox4 = true;  // every frame in the log
  {
    Hand h(p, [&] { c.click(s); });
    r.in->Main1.ApplicationEvents1Idle();  // a poll; the click comes during its read
    ASSERT_TRUE(h.done);
  }
  EXPECT_EQ(Sent(p.LogLines, c.frame), 0u) << "sent inside the running transaction";
  ASSERT_NE(r.in->Main1.ComNxt, nullptr);
  for (int i = 0; i < 4; ++i) r.in->Main1.ApplicationEvents1Idle();  // the replay, then polls
  EXPECT_EQ(Sent(p.LogLines, c.frame), 1u);
  EXPECT_EQ(r.in->Main1.ComNxt, nullptr);
  EXPECT_TRUE(s.Scanning());
  EXPECT_TRUE(p.Text(TConsoleText::LastError).empty()) << p.Text(TConsoleText::LastError);
}

INSTANTIATE_TEST_SUITE_P(Members, ClickDuringPoll, ::testing::ValuesIn(ClickCases()),
                         [](const auto& i) { return std::string(i.param.model) + i.param.what; });

TEST(ClickDuringPoll, HeldTestPressedAndReleasedDuringPollsGoesOnEveryPoll) {
  SimRig r("vex324");
  TVexSim& s = r.in->Vex324sim1;
  TPorts1& p = r.in->Ports1;
  TMain1& m = r.in->Main1;
  s.Show();
  s.StartScan();
  p.CheckBox4 = true;
  const std::string pressed = "10 00 0F 00 01 02 00 83", released = "10 00 0F 00 01 02 00 85";
  {
    Hand h(p, [&] { s.Button3MouseDown(); });
    m.ApplicationEvents1Idle();
  }
  EXPECT_FALSE(s.TstOnn);
  EXPECT_EQ(Count(p.LogLines, pressed), 0u);
  m.ApplicationEvents1Idle();  // the press replayed
  EXPECT_TRUE(s.TstOnn);
  EXPECT_EQ(Count(p.LogLines, pressed), 1u);
  for (int i = 0; i < 3; ++i) m.ApplicationEvents1Idle();  // three polls, each sends it again
  EXPECT_EQ(Count(p.LogLines, pressed), 4u);
  {
    Hand h(p, [&] { s.Button3MouseUp(); });
    m.ApplicationEvents1Idle();  // a poll repeats the key; the release comes during it
  }
  EXPECT_FALSE(s.TstOnn);
  EXPECT_EQ(Count(p.LogLines, released), 0u);
  for (int i = 0; i < 3; ++i) m.ApplicationEvents1Idle();
  EXPECT_EQ(Count(p.LogLines, released), 1u);
  EXPECT_EQ(Count(p.LogLines, pressed), 4u);  // none after the release, not even in its poll
}

TEST(ClickDuringPoll, RackLampTestReachesTheModule) {
  SimRig r("vex733");
  TVex733sim1& s = r.in->Vex733sim1;
  TPorts1& p = r.in->Ports1;
  s.Show();
  s.StartScan();
  p.CheckBox4 = true;
  {
    Hand h(p, [&] { s.LampTestDown(); });
    r.in->Main1.ApplicationEvents1Idle();
  }
  r.in->Main1.ApplicationEvents1Idle();
  EXPECT_TRUE(s.TstOnn);
  EXPECT_EQ(Count(p.LogLines, "10 00 0F 00 01 02 00 83"), 1u);
}

TEST(ClickDuringPoll, OscillatorTrimIsWrittenAfterThePoll) {
  SimRig r("vex216", 22);
  TVexSim& s = r.in->Vex216sim1;
  TPorts1& p = r.in->Ports1;
  s.Show();
  s.StartScan();
  p.CheckBox4 = true;
  {
    Hand h(p, [&] { s.Sampling->OscTuneChange(+1, true); });
    r.in->Main1.ApplicationEvents1Idle();
  }
  EXPECT_EQ(s.Sampling->OscTuneValue, 1);
  EXPECT_EQ(Count(p.LogLines, "10 00 71 00 01 02 00 01"), 0u);
  r.in->Main1.ApplicationEvents1Idle();
  EXPECT_EQ(Count(p.LogLines, "10 00 71 00 01 02 00 01"), 1u);
}

// ---- unticking "Start Scan" during a poll ----------------------------------------------

struct UntickCase {
  const char* model;
  const char* what;
};

void PrintTo(const UntickCase& c, std::ostream* os) { *os << c.model; }

class UntickDuringPoll : public ::testing::TestWithParam<UntickCase> {};

TEST_P(UntickDuringPoll, LeavesEveryLampOff) {
  SimRig r(GetParam().model);
  TPorts1& p = r.in->Ports1;
  TSimScreen* screen = nullptr;
  std::function<bool()> lit, clean;
  if (std::string(GetParam().model) == "vex733") {
    TVex733sim1& s = r.in->Vex733sim1;
    screen = &s;
    lit = [&s] { return s.Inputs[4].Color == clLampRed; };
    clean = [&s] {
      for (const auto* row : {&s.Inputs, &s.Outputs, &s.Faults})
        for (const TRackLamp& l : *row)
          if (l.Color != clLampOff) return false;
      return s.Status.Color == clLampOff && s.Power.Color == clLampOff && s.IrigSync.Color == clLampOff;
    };
  } else {
    TVexSim& s = Sim(r, std::string(GetParam().what));
    screen = &s;
    lit = [&s] { return s.ColourIndex(5) != 0; };
    clean = [&s] {
      for (const TWindowLamps& w : s.Panel) {
        if (w.Lamp.Color != clBtnFace) return false;
        for (const TLamp& l : w.Ind)
          if (l.Color != clBtnFace) return false;
      }
      return true;
    };
  }
  screen->Show();
  screen->StartScan();
  r.Emu("set 5");
  bool on = false;
  for (int i = 0; i < 300 && !on; ++i) {
    screen->DoSimul();
    on = lit();
    if (!on) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(on);
  for (int round = 0; round < 5; ++round) {
    if (!screen->Scanning()) {
      if (!p.ConnectPortChecked()) p.SetConnectPort(true);
      screen->StartScan();
    }
    {
      Hand h(p, [&] {
        screen->CheckBox1.Checked = false;
        screen->CheckBox1.Click();
      });
      screen->DoSimul();
      ASSERT_TRUE(h.done);
    }
    EXPECT_FALSE(screen->Scanning());
    EXPECT_TRUE(clean()) << "round " << round;
    for (int i = 0; i < 3; ++i) r.in->Main1.ApplicationEvents1Idle();
    EXPECT_TRUE(clean()) << "round " << round;
    EXPECT_TRUE(p.Text(TConsoleText::LastError).empty()) << p.Text(TConsoleText::LastError);
  }
}

INSTANTIATE_TEST_SUITE_P(Members, UntickDuringPoll,
                         ::testing::Values(UntickCase{"vex324", "Vex324sim1"},
                                           UntickCase{"vex936", "Vex936sim1"},
                                           UntickCase{"vex733", "Vex733sim1"}),
                         [](const auto& i) { return std::string(i.param.model); });

TEST(UntickDuringPoll, Vex324RunsItsDiscoveryAtTheNextIdlePass) {
  SimRig r("vex324");
  TVexSim& s = r.in->Vex324sim1;
  TPorts1& p = r.in->Ports1;
  s.Show();
  s.StartScan();
  r.in->Main1.ApplicationEvents1Idle();
  p.BotMod = 0;  // forgotten: only a "Discovery" finds the device again
  {
    Hand h(p, [&] {
      s.CheckBox1.Checked = false;
      s.CheckBox1.Click();
    });
    s.DoSimul();
  }
  EXPECT_EQ(p.BotMod, 0);
  r.in->Main1.ApplicationEvents1Idle();
  EXPECT_EQ(p.BotMod, cVex324Fid);
  EXPECT_FALSE(s.Scanning());
}

TEST(UntickDuringPoll, Vex324TickRefusedWhileBusyStartsTheScanAtItsReplay) {
  SimRig r("vex324");
  TVexSim& s = r.in->Vex324sim1;
  TPorts1& p = r.in->Ports1;
  s.Show();
  p.SetConnectPort(true);
  {
    Hand h(p, [&] {
      s.CheckBox1.Checked = true;
      s.CheckBox1.Click();
    });
    p.ModRead(48, false);  // another transaction (a console request)
    ASSERT_TRUE(h.done);
  }
  EXPECT_FALSE(s.Scanning());
  EXPECT_EQ(r.in->Main1.ComNxt, &s.CheckBox1);
  p.BotMod = 0;
  r.in->Main1.ApplicationEvents1Idle();  // the replay: ticked, "Discovery"
  EXPECT_TRUE(s.Scanning());
  EXPECT_EQ(p.BotMod, cVex324Fid);
  r.in->Main1.ApplicationEvents1Idle();
  EXPECT_EQ(s.Polls, 1u);
}

// ---- closing the link during a poll ----------------------------------------------------

TEST(LinkClosedDuringPoll, StopsTheScanWithoutAnError) {
  for (const char* model : {"vex324", "vex733"}) {
    SCOPED_TRACE(model);
    SimRig r(model);
    TPorts1& p = r.in->Ports1;
    TSimScreen& s = std::string(model) == "vex733" ? static_cast<TSimScreen&>(r.in->Vex733sim1)
                                                   : static_cast<TSimScreen&>(r.in->Vex324sim1);
    s.Show();
    s.StartScan();
    r.in->Event1.Visible = true;  // the poll reads the events after the status
    s.TstOnn = true;              // and repeats a held test key
    {
      Hand h(p, [&] { p.SetConnectPort(false); });
      r.in->Main1.ApplicationEvents1Idle();
      ASSERT_TRUE(h.done);
    }
    EXPECT_TRUE(p.Text(TConsoleText::LastError).empty()) << p.Text(TConsoleText::LastError);
    EXPECT_EQ(Count(p.LogLines, "rror"), 0u);
    r.in->Main1.ApplicationEvents1Idle();
    EXPECT_FALSE(s.Scanning());
    EXPECT_FALSE(s.StatusRed);
    EXPECT_NE(s.StatusText.find("Offline"), std::string::npos) << s.StatusText;
  }
}

TEST(LinkClosedDuringPoll, PollPostedBeforeTheLinkClosedSendsNothing) {
  SimRig r("vex324");
  TVexSim& s = r.in->Vex324sim1;
  TPorts1& p = r.in->Ports1;
  s.Show();
  s.StartScan();
  s.DoSimul();
  const uint64_t polls = s.Polls;
  p.SetConnectPort(false);  // between the idle pass that posted the poll and the poll
  s.DoSimul();
  EXPECT_EQ(s.Polls, polls);
  EXPECT_TRUE(p.Text(TConsoleText::LastError).empty()) << p.Text(TConsoleText::LastError);
}

// ---- time lines --------------------------------------------------------------------------

TEST(TimeLines, ElapsedCountsFromTheScanStartOn9xx) {
  SimRig r("vex932");
  TVexSim& s = r.in->Vex932sim1;
  s.Show();
  r.clock.t = EncodeDateTime(2026, 12, 11, 10, 0, 0, 0);
  s.StartScan();
  r.clock.AddMs(1500);
  s.DoSimul();
  EXPECT_NE(s.TimeLine.find("  Elapsed=00:00:01.50"), std::string::npos) << s.TimeLine;
}

TEST(TimeLines, DeviceEstimateAgainstThePcClockOn216) {
  SimRig r("vex216", 20);
  TVexSim& s = r.in->Vex216sim1;
  s.Show();
  s.StartScan();
  s.Sampling->SetTime = true;
  s.DoSimul();  // the stamp: the device takes the PC's millisecond
  // the fake PC clock and the device's clock move on together
  const auto a = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  r.clock.AddMs(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  s.DoSimul();  // the ring
  const std::string& line = s.TimeLine;
  const size_t d = line.find(" Difference=00:00:00.");
  ASSERT_NE(d, std::string::npos) << line;
  EXPECT_LT(std::stoi(line.substr(d + 21, 3)), 60) << line;  // not the 300 ms since the stamp
  EXPECT_NE(line.find(" Elapsed=00:00:00."), std::string::npos) << line;
  EXPECT_NE(s.TimeLineColor, RGB(255, 208, 208)) << line;
}

struct SpanCase {
  double ms;
  const char* text;
};

TEST(TimeLines, SpansPrintSigned) {
  const SpanCase cases[] = {
      {0, "00:00:00.000"},        {1, "00:00:00.001"},        {-1, "-00:00:00.001"},
      {-0.4, "00:00:00.000"},     {3723004, "01:02:03.004"},  {-3723004, "-01:02:03.004"},
      {90000000, "25:00:00.000"}, {86399999, "23:59:59.999"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpanText(c.ms / 86400000.0), c.text) << c.ms;
  const TDateTime b = EncodeDateTime(2024, 3, 5, 10, 20, 30, 118);
  const auto r = TPorts1::TimeElapsed(b - 1 / 86400000.0, b, b + 1 / 86400000.0);
  EXPECT_EQ(r.Text, "Read=05/03/24 10:20:30.117 Elapsed=-00:00:00.001 Difference=00:00:00.001 [---]");
}

TEST(TimeLines, EditionWithoutSamplesHidesTheEventWindow) {
  for (const int edition : {20, 12}) {
    SimRig r("vex216", edition);
    TVexSim& s = r.in->Vex216sim1;
    r.in->Event1.Visible = true;
    s.Show();
    s.StartScan();
    EXPECT_EQ(r.in->Event1.Visible, edition == 20) << edition;
  }
}

// ---- the event record in the log ----------------------------------------------------------

TEST(EventLog, OneLinePerChangedRecord) {
  SimRig r("vex324");
  TVexSim& s = r.in->Vex324sim1;
  TPorts1& p = r.in->Ports1;
  s.Show();
  s.StartScan();
  r.in->Event1.Visible = true;
  for (int i = 0; i < 20; ++i) s.DoSimul();
  p.ClearLog();
  for (int i = 0; i < 20; ++i) s.DoSimul();
  EXPECT_TRUE(p.LogLines.empty()) << p.LogLines.front();  // nothing happens, nothing is logged
  r.Emu("set 3");
  ASSERT_TRUE(r.PollUntil(s, [&] { return Count(r.in->Event1.Lines(), "Channel=3") == 1; }));
  for (int i = 0; i < 20; ++i) s.DoSimul();
  const size_t changes = Count(p.LogLines, "Event[0A00]=");
  EXPECT_GE(changes, 1u);
  EXPECT_LE(changes, 4u);  // the new records, not every poll's read
  EXPECT_EQ(Count(p.LogLines, "Tx["), 0u);
  EXPECT_EQ(Count(p.LogLines, "Rx["), 0u);
}

}  // namespace
}  // namespace vex::simtest
