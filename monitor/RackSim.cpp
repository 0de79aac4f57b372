/*
 * Rack module simulator screens: a member row sets the name, model byte, status word count and
 * lamp-test display. Each poll passes PollEntry, CommonUpdate turns the status words into the time
 * line and lamps, and FeedEvents copies event records to the event window while it is shown.
 */
#include "monitor/RackSim.h"

#include "comm/Event.h"
#include "comm/Ports.h"
#include "config/RegMap.h"

namespace vex {

const TRackMember cVex748Member{
    "Vex748sim1", "Vex748 Simulator", "Vex748", static_cast<uint8_t>(cVex748Fid), 7, true};
const TRackMember cVex733Member{
    "Vex733sim1", "Vald-3 Simulator", "Vex733", static_cast<uint8_t>(cVex733Fid), 25, false};

TRackSim::TRackSim(const TRackMember& m, TPorts1& ports, TMain1& main, TEvent1& event)
    : TSimScreen(m.Name, m.Caption, ports, main, event), Def(m), Sta(static_cast<size_t>(m.StaWords), 0) {
  Button5.OnClick = [this](TControl&) { ShowEventsClick(); };
  ButtonTD.OnClick = [this](TControl&) { LampTestDown(); };
  ButtonTU.OnClick = [this](TControl&) { LampTestUp(); };
  // The time line's "Elapsed" counts from the start of the scan until "Sync Time" sets it anew.
  BeforeDiscovery = [this] { TimElp = Clock->Now(); };
}

TFamily TRackSim::Family() const {
  // A zero boot model byte means no board has been identified yet, so the screen neither runs nor
  // closes.
  if (Ports.BotMod == 0) return TFamily::None;
  return Ports.BotMod == Def.Fid ? TFamily::Mine : TFamily::Other;
}

void TRackSim::AppClean() {
  Status.Set(clLampOff);
  Power.Set(clLampOff);
  for (TRackLamp& l : Inputs) l.Set(clLampOff);
  Active = 0;
  Notify();
}

void TRackSim::CheckBox1Click() {
  TSimScreen::CheckBox1Click();
  // Turning the scan off also unticks the connect port if it is still ticked.
  if (!CheckBox1.Checked && Ports.ConnectPortChecked()) Ports.SetConnectPort(false);
}

void TRackSim::FormClose() {
  // Going through CheckBox1Click stops the scan and clears the lamps as a user's untick does.
  if (CheckBox1.Checked) {
    CheckBox1.Checked = false;
    CheckBox1Click();
  }
  Close();
}

void TRackSim::ShowEventsClick() {
  if (Main.IsBusy(&Button5, false)) return;
  Button5Click();
  StartScan();
}

void TRackSim::LampTestDown() { TestDown(ButtonTD, cKeyTst, true); }
void TRackSim::LampTestUp() { TestUp(ButtonTU, cKeyTsx, true); }
void TRackSim::RepeatLampTest() { RepeatTest(cKeyTst, Def.TestShow, false); }

bool TRackSim::PollEntry(TDateTime& t) {
  // a poll posted before the link was closed finds it closed: nothing is sent
  if (!CheckBox1.Checked || Ports.ComBsy || !Ports.ConnectPortChecked()) return false;
  BeginPoll();
  Clock->WaitTick();
  t = Clock->Now();
  ++Polls;
  return true;
}

void TRackSim::CommonUpdate(TDateTime t) {
  // Sta[0] and Sta[1] are the low and high halves of the device time (0x1234 and 0x0005 give
  // 0x00051234); Sta[2] is its day word and Sta[3] the status word.
  const uint32_t tim = static_cast<uint32_t>(Sta[0]) | static_cast<uint32_t>(Sta[1]) << 16;
  TimeElapsed(Sta[2], tim, t);
  Blink(t);
  const uint16_t sta = Sta[3];
  Status.Set(RackStatusLamp(sta, Tim4Hz));
  Power.Set(RackPowerLamp(sta, Tim4Hz));
  Active = 0;
  for (TRackLamp& l : Inputs) {
    // The lamp test lights every input; Active counts the lit lamps.
    const bool lit = TstOnn || TagSet(l.Tag, Sta);
    l.Set(lit ? clLampRed : clLampOff);
    Active += lit;
  }
}

void TRackSim::FeedEvents() {
  if (!Event.Visible || !PollLive()) return;
  uint16_t w[cEventRecords * tVexEvn::cWords];
  Ports.ModReadMulti(cEventRegs, cEventRecords * tVexEvn::cWords, w, false);
  // The scan may have stopped or restarted during the read, so words read for an old scan are
  // dropped.
  if (!PollLive()) return;
  for (int k = 0; k < cEventRecords; ++k) {
    const tVexEvn e = tVexEvn::FromWords(w + k * tVexEvn::cWords);
    if (e.Seq != 0) Event.ShowEvent(e);
  }
}

}  // namespace vex
