// vexcli monitor, key, sync-time, events, erase-events: the simulator screens of the program
// on the command line.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/Commands.h"
#include "cli/Keys.h"
#include "cli/LinkHub.h"
#include "cli/Monitor.h"
#include "comm/Ports.h"
#include "config/IsaMaps.h"
#include "monitor/SimSampling.h"
#include "monitor/VexSim.h"
#include "shell/Instances.h"
#include "shell/Os.h"

namespace vex::cli {

// Builds the main link from the ports first, because Main is constructed on top of *Link and the
// Desktop, so the member order in the class has to keep Link ahead of Main.
TMonitorContext::TMonitorContext(TPorts1& ports)
    : Ports(ports), Link(MakeMainLink(ports)), Main(*Link, Desktop) {}

// A function-local static is used so the list exists before the first registering initialiser at
// namespace scope runs, whichever file's initialiser runs first.
std::vector<TPanelMaker>& PanelMakers() {
  static std::vector<TPanelMaker> makers;
  return makers;
}

// Named colours are checked first. Any other colour becomes "#RRGGBB" with red taken from the low
// byte, so 0x00FF8040 gives "#4080FF".
std::string ColourName(TColor c) {
  if (c == clBtnFace) return "Off";
  for (int i = 0; i < 8; ++i)
    if (c == cRenk[i]) return i == 0 ? "Grey" : cRenks[i];
  if (c == clSkyBlue) return "SkyBlue";
  if (c == clOrange) return "Orange";
  return "#" + IntToHex(c & 0xFF, 2) + IntToHex(c >> 8 & 0xFF, 2) + IntToHex(c >> 16 & 0xFF, 2);
}

// Wraps text in a 24-bit background escape unless colour is off or the lamp is off (clBtnFace).
// The foreground is black on light backgrounds and bright white on dark ones.
std::string Ansi(TColor c, const std::string& text, bool colour) {
  if (!colour || c == clBtnFace) return text;
  const unsigned r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
  // Weighted luma, compared with 110. Pure red (r=255, g=0, b=0) gives 255*299/1000 = 76, so it is
  // dark and gets white text.
  const bool light = (r * 299 + g * 587 + b * 114) / 1000 > 110;
  return "\x1b[48;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m" +
         (light ? "\x1b[30m" : "\x1b[97m") + text + "\x1b[0m";
}

namespace {

// Sky blue letters of the state indicators.
std::string Lit(const std::string& s, bool colour) {
  return colour ? "\x1b[38;2;166;202;240m\x1b[1m" + s + "\x1b[0m" : s;
}

// ---- the annunciators' panel ----------------------------------------------------------

class TAnnunciatorPanel : public TMonitorPanel {
 public:
  // The panel answers every prompt of the simulator with yes through yes_, so actions that would
  // ask for confirmation on the screen go ahead without stopping.
  TAnnunciatorPanel(const TSimMember& m, TMonitorContext& c) : sim_(m, c.Ports, c.Main, c.Event), c_(c) {
    sim_.Prompts = &yes_;
  }
  TSimScreen& Screen() override { return sim_; }

  // Flags are reported from status word 3, and the extra outputs depend on the model's Extras
  // kind. Device time and its difference are null when HasClock() says the record carries no
  // clock.
  nlohmann::json Json() override {
    nlohmann::json j;
    j["model"] = sim_.Def.Model;
    j["flags"] = sim_.Sta[3];
    j["lamps"] = {{"T", ColourName(sim_.Fixed.T)}, {"H", ColourName(sim_.Fixed.H)}};
    const uint16_t f = sim_.Sta[3];
    nlohmann::json o = {{"HORN", (f & 0x100) != 0}, {"BELL", (f & 0x200) != 0}, {"FAULT", (f & 0x800) != 0}};
    if (sim_.Def.Extras == TExtras::Clock216) {
      o["TimeValid"] = (f & 0x20) != 0;
      o["Sync"] = (f & 0x40) != 0;
      o["ExQ"] = (f & 0x400) != 0;
      o["DXMode"] = (f & 0x80) != 0;
    } else if (sim_.Def.Extras == TExtras::Sync9xx) {
      o["TimeSync"] = (f & 0x20) != 0;
      o["DXMode"] = (f & 0x80) != 0;
    }
    j["outputs"] = o;
    if (HasClock()) {
      const TDateTime dev = EventTime(sim_.Sta[2], DeviceMs());
      j["device_time"] = FormatDateTime("dd/mm/yy hh:nn:ss.zzz", dev);
      // TDateTime counts days, so multiplying by 86400000 gives milliseconds. A device 0.5 s ahead
      // of the PC gives 500.
      j["difference_ms"] = static_cast<int64_t>(std::llround((dev - pcTime_) * 86400000.0));
    } else {
      j["device_time"] = nullptr;
      j["difference_ms"] = nullptr;
    }
    nlohmann::json w = nlohmann::json::array();
    for (int n = 1; n <= sim_.Def.Windows; ++n)
      w.push_back({{"n", n}, {"colour", WindowColour(n)}, {"states", sim_.States(n)}});
    j["windows"] = w;
    return j;
  }

  std::string Draw(bool colour) override {
    const TSimMember& m = sim_.Def;
    // Each window cell is 15 characters wide: a four-character number, a space, and the state
    // letters padded to ten. Empty cells are padded with 15 spaces so the columns stay aligned.
    std::string s = std::string(m.Caption) + "   " + (sim_.Scanning() ? "scanning" : "stopped") + "\n\n";
    // rows of the columns side by side
    int rows = 0;
    // The row count is the tallest column. first[k] holds the number of the first window in column
    // k, or 0 for an empty column. Columns {12,12,0,0} gives first = {1,13,0,0} and 12 rows.
    for (int c : m.Columns) rows = std::max(rows, c);
    std::vector<int> first;
    int n = 1;
    for (int c : m.Columns) {
      first.push_back(c ? n : 0);
      n += c;
    }
    for (int r = 0; r < rows; ++r) {
      for (size_t k = 0; k < 4; ++k) {
        const int c = m.Columns[k];
        if (!c) continue;
        // A short column leaves blanks where a taller one still has windows.
        if (r >= c) {
          s += std::string(15, ' ');
          continue;
        }
        const int w = first[k] + r;
        const TWindowLamps& l = sim_.Panel[static_cast<size_t>(w - 1)];
        // Numbers below 10 get a leading zero, so both " 07 " and " 12 " are four characters wide.
        const std::string num = (w < 10 ? " 0" : " ") + std::to_string(w) + " ";
        s += Ansi(l.Lamp.Color, num, colour) + " ";
        const std::string st = sim_.States(w);
        for (size_t i = 0; i < st.size(); ++i)
          s += st[i] == '.' ? std::string(".") : Lit(std::string(1, st[i]), colour);
        s += std::string(10 - st.size(), ' ');
      }
      s += "\n";
    }
    s += "\n";
    s += "Panel:   H " + Ansi(sim_.Fixed.H, " " + ColourName(sim_.Fixed.H) + " ", colour) + "   T " +
         Ansi(sim_.Fixed.T, " " + ColourName(sim_.Fixed.T) + " ", colour) + "\n";
    s += "Outputs: " + Ansi(sim_.Fixed.Horn, " HORN ", colour) + " " +
         Ansi(sim_.Fixed.Bell, " BELL ", colour) + " " +
         Ansi(sim_.Fixed.Third, std::string(" ") + m.ThirdOutput + " ", colour);
    if (m.Extras == TExtras::Clock216)
      s += " " + Ansi(sim_.Fixed.TimeValid, " Time Valid ", colour) + " " +
           Ansi(sim_.Fixed.Sync, " Sync ", colour) + " " + Ansi(sim_.Fixed.ExQ, " ExQ ", colour) + " " +
           Ansi(sim_.Fixed.DxMode, " DX Mode ", colour);
    else if (m.Extras == TExtras::Sync9xx)
      s += " " + Ansi(sim_.Fixed.TimeSync, " Time Sync ", colour) + " " +
           Ansi(sim_.Fixed.DxMode, " DX Mode ", colour);
    s += "\n";
    if (HasClock()) {
      // The device time is rebuilt from status words 0 to 2. It is compared with the PC time taken
      // in the last Poll, so both sides come from the same poll.
      const TDateTime dev = EventTime(sim_.Sta[2], DeviceMs());
      const double diff = (dev - pcTime_) * 86400000.0;
      s += "Device:  " + FormatDateTime("dd/mm/yy hh:nn:ss.zzz", dev) +
           "   PC: " + FormatDateTime("dd/mm/yy hh:nn:ss.zzz", pcTime_) +
           "   Difference: " + std::to_string(static_cast<int64_t>(std::llround(diff))) + " ms\n";
    }
    s += "Indicators: I input  A alarm  H holding  S sounding  F first alarm  M momentary  K acked  R "
         "ringback\n";
    return s;
  }

  // Runs one simulation step, then records the PC clock. Json and Draw compute the difference from
  // this value, so Poll must come before either of them.
  void Poll() override {
    sim_.DoSimul();
    pcTime_ = sim_.Clock->Now();
  }

  bool Key(char c) override {
    switch (c) {
      case 'r':
        sim_.Button1Click();
        return true;
      case 'h':
        sim_.Button2Click();
        return true;
      case 'a':
        sim_.Button4Click();
        return true;
      // TEST works as a toggle in the live monitor: the first 't' presses and holds it, and the
      // next 't' releases it, following TstOnn.
      case 't':
        if (sim_.TstOnn)
          sim_.Button3MouseUp();
        else
          sim_.Button3MouseDown();
        return true;
      default:
        return false;
    }
  }
  std::string KeyHelp() const override {
    return std::string("r RESET  h HORN  a ACK  t TEST ") +
           (sim_.TstOnn ? "(held, t releases)" : "(t holds)") + "  q quit";
  }

  // Used by the one-shot key command. It returns false for a key name this panel does not handle.
  // A window number is checked against this model's window count before anything is sent.
  bool Press(const std::string& key, int n, int holdMs) override {
    if (key == "reset")
      sim_.Button1Click();
    else if (key == "horn")
      sim_.Button2Click();
    else if (key == "ack")
      sim_.Button4Click();
    else if (key == "window") {
      PlainField f(std::to_string(n), "Window");
      sim_.LabelX01Click(static_cast<int>(LbEdttoInt(f, 1, sim_.Def.Windows)));
    } else if (key == "test") {
      sim_.Button3MouseDown();
      // held: the pressed code again every poll, as the screen does
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
      while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(holdMs, 100)));
        sim_.RepeatHeld(sim_.KeyCode(2), false, sim_.Def.TestSingle);
      }
      sim_.Button3MouseUp();
    } else {
      return false;
    }
    return true;
  }

  TVexSim& Sim() { return sim_; }

 private:
  // A Full48 record always carries the clock. For ByApp316 the clock is there only when AppSof is
  // 17. For ByApp216 it is there only when AppSof is not 1 and status words 0 to 2 are not all
  // zero.
  bool HasClock() const {
    if (sim_.Def.Source == TStaSource::Full48) return true;
    const int sof = c_.Ports.AppSof;
    if (sim_.Def.Source == TStaSource::ByApp316) return sof == 17;
    if (sim_.Def.Source == TStaSource::ByApp216)
      return sof != 1 && sim_.Sta[0] + sim_.Sta[1] + sim_.Sta[2] != 0;
    return false;
  }
  // Word 0 is the low half and word 1 the high half. 0x1234 and 0x0001 give 0x00011234, which is
  // 70196 ms.
  uint32_t DeviceMs() const { return sim_.Sta[0] | static_cast<uint32_t>(sim_.Sta[1]) << 16; }
  // Three-colour models use the colour name table. Otherwise bit 0 means Red and takes precedence
  // over bit 1 (Green), so index 3 reports "Red".
  std::string WindowColour(int n) const {
    const int i = sim_.ColourIndex(n);
    if (sim_.Def.Colours == 3) return cRenks[i];
    return (i & 1) ? "Red" : (i & 2) ? "Green" : "Off";
  }

  TVexSim sim_;
  TMonitorContext& c_;
  TFixedPrompts yes_{true};
  TDateTime pcTime_ = 0;
};

// Registers the annunciators' panel before any other.
const bool kAnnunciators = [] {
  // The maker is inserted at the front rather than appended, so it is tried before the rack makers
  // whatever order the files' initialisers run in. It picks the first simulator member whose
  // Family matches BotReg or BotMod, as that member's ByBotReg selects.
  PanelMakers().insert(PanelMakers().begin(), [](TMonitorContext& c) -> std::unique_ptr<TMonitorPanel> {
    for (const TSimMember& m : SimMembers()) {
      const int id = m.ByBotReg ? c.Ports.BotReg : c.Ports.BotMod;
      if (id == m.Family) return std::make_unique<TAnnunciatorPanel>(m, c);
    }
    return nullptr;
  });
  return true;
}();

// ---- the terminal -------------------------------------------------------------------

volatile std::sig_atomic_t gStop = 0;
// Only sets the flag, which is all a signal handler may safely do with a sig_atomic_t. The loops
// poll gStop.
void OnStop(int) { gStop = 1; }

struct StopSignals {
  StopSignals() {
    // Clears any stop left from an earlier run, so a new loop does not end at once. The destructor
    // puts the default handlers back when the scope ends.
    gStop = 0;
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
  }
  ~StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }
};

void Scan(TMonitorPanel& p) {
  TSimScreen& s = p.Screen();
  // Shows the screen and ticks its checkbox before calling the click handler, so the handler sees
  // the box as checked.
  s.Show();
  s.CheckBox1.Checked = true;
  s.CheckBox1Click();  // "Discovery" again, as the screen does
}

// One-shot mode polls once and prints without the raw terminal or signal handling. The live mode
// redraws in place until q, Ctrl+C or a stop signal.
void RunMonitor(TPorts1& ports, bool once, bool json) {
  TMonitorContext c(ports);
  std::unique_ptr<TMonitorPanel> p = MakePanel(c);
  Scan(*p);
  if (once) {
    p->Poll();
    if (json)
      std::cout << p->Json().dump() << "\n";
    else
      std::cout << p->Draw(os::IsTerminal(1)) << std::flush;
    return;
  }
  StopSignals signals;
  RawTerminal term;
  // Colour and the cursor escapes are used only when stdout is a terminal, so redirected output
  // stays plain text.
  const bool tty = os::IsTerminal(1);
  std::string shown;
  if (tty) std::cout << "\x1b[?25l\x1b[2J" << std::flush;  // cursor hidden, screen cleared
  try {
    while (!gStop) {
      p->Poll();
      if (json) {
        std::cout << p->Json().dump() << std::endl;
      } else {
        const std::string pic = p->Draw(tty) + p->KeyHelp() + "\n";
        // The screen is rewritten only when the picture changes. The cursor is moved home and the
        // rest is cleared afterwards, which avoids flicker from clearing the whole screen each
        // poll.
        if (pic != shown) {
          shown = pic;
          std::cout << (tty ? "\x1b[H" : "") << pic << (tty ? "\x1b[J" : "\n") << std::flush;
        }
      }
      // The key wait also sets the poll rate: 20 ms on a terminal, and 200 ms for JSON or
      // redirected output. A byte of 3 is Ctrl+C arriving as a raw key.
      const char k = term.Key(json || !tty ? 200 : 20);
      if (k == 'q' || k == 3) break;
      if (k) p->Key(k);
    }
  } catch (...) {
    // The hidden cursor is restored before the exception propagates, so an error does not leave
    // the terminal without a cursor.
    if (tty) std::cout << "\x1b[?25h" << std::flush;
    throw;
  }
  if (tty) std::cout << "\x1b[?25h" << std::flush;
}

}  // namespace

std::unique_ptr<TMonitorPanel> MakePanel(TMonitorContext& c) {
  // Discovery runs first, because the makers choose by the IDs it fills in. The first maker that
  // returns a panel wins, and Refuse reports the Boot ID when none does.
  c.Ports.Button1Click();  // "Discovery": connect and identify
  for (const TPanelMaker& m : PanelMakers())
    if (auto p = m(c)) return p;
  Refuse("No live panel for this device (Boot ID: " + (c.Ports.BootId.empty() ? "none" : c.Ports.BootId) +
         ")");
}

void AddMonitorCommands(CLI::App& app) {
  // monitor
  {
    // Shared pointers keep the parsed flag values alive after this function returns. The command
    // callback reads them only when it runs after parsing.
    auto once = std::make_shared<bool>(false), json = std::make_shared<bool>(false);
    CLI::App* c = LinkCommand(app, "monitor",
                              "Live front panel of the device, refreshed in place until Ctrl+C or q; "
                              "keys: r RESET, h HORN, a ACK, t TEST (hold/release)",
                              [once, json](TLinkRun& r) { RunMonitor(r.Hub, *once, *json); });
    c->add_flag("--once", *once, "One poll, then print the panel (or its JSON) and end");
    c->add_flag("--json", *json, "Print one JSON object per poll (see README for the keys)");
    c->footer("Exit codes: 0 also when ended with q or Ctrl+C; 2 a device without a live panel.");
  }

  // key
  {
    auto key = std::make_shared<std::string>();
    auto n = std::make_shared<std::string>();
    auto hold = std::make_shared<int>(0);
    CLI::App* c =
        LinkCommand(app, "key", "Press a key of the panel: reset, horn, ack, test [--hold MS], window N",
                    [key, n, hold](TLinkRun& r) {
                      // The window number is checked against the widest range (1 to 48) before any
                      // connection is made. The model's own window count is checked later by
                      // Press.
                      int w = 0;
                      if (*key == "window") {
                        if (n->empty()) Refuse("Window number missing");
                        w = Checked([&] {
                          PlainField f(*n, "Window");
                          return static_cast<int>(LbEdttoInt(f, 1, 48));
                        });
                      }
                      TMonitorContext c(r.Hub);
                      auto panel = MakePanel(c);
                      // the panel refuses a window the model does not have before it sends
                      if (!r.Check([&] { return panel->Press(*key, w, *hold); }))
                        Refuse("Unknown key '" + *key + "' (reset, horn, ack, test, window N)");
                      std::cout << *key << (w ? " " + std::to_string(w) : "") << " pressed\n";
                    });
    c->add_option("key", *key, "reset | horn | ack | test | window")
        ->required()
        ->check(CLI::IsMember({"reset", "horn", "ack", "test", "window"}));
    c->add_option("number", *n, "Window number (window)");
    c->add_option("--hold", *hold, "TEST: hold the key this many ms (sent again every 100 ms)")
        ->check(CLI::Range(0, 600000));
    c->footer("Exit codes: 2 a window the device does not have, or a key its panel lacks.");
  }

  // sync-time
  {
    CLI::App* c = LinkCommand(
        app, "sync-time", "Set the device clock to the PC clock (\"Sync Time\")", [](TLinkRun& r) {
          TMonitorContext c(r.Hub);
          auto panel = MakePanel(c);
          TSimScreen& s = panel->Screen();
          // Only annunciator panels are checked for TimeLine. Other panels go straight to the Sync
          // Time action.
          auto* a = dynamic_cast<TAnnunciatorPanel*>(panel.get());
          if (a && !a->Sim().Def.TimeLine)
            Refuse("Sync Time is not available on " + std::string(a->Sim().Def.Model));
          s.Button99Click();
          std::cout << "Device time set to " << FormatDateTime("dd/mm/yy hh:nn:ss.zzz", s.TimElp) << "\n";
        });
    c->footer("Exit codes: 2 a device without a settable clock.");
  }

  // events
  {
    auto follow = std::make_shared<bool>(false);
    CLI::App* c = LinkCommand(app, "events", "Print the device's new events as the event window shows them",
                              [follow](TLinkRun& r) {
                                TMonitorContext c(r.Hub);
                                auto panel = MakePanel(c);
                                // Counts the lines it prints. The events loop uses that count to
                                // tell when polls stop bringing new records.
                                struct Printer : IEventView {
                                  void LineAdded(const std::string& l) override {
                                    std::cout << l << std::endl;
                                    ++Printed;
                                  }
                                  size_t Printed = 0;
                                  void FirstLineRemoved() override {}
                                  void Cleared() override {}
                                } printer;
                                // The view is attached before Scan, so the events read during the
                                // first scan are printed too.
                                c.Event.SetView(&printer);
                                c.Event.Visible = true;
                                Scan(*panel);
                                if (auto* a = dynamic_cast<TAnnunciatorPanel*>(panel.get())) {
                                  TVexSim& v = a->Sim();
                                  if (v.Def.EventShow < 0 && !v.Sampling)
                                    Refuse(std::string("No event log on ") + v.Def.Model);
                                  if (v.Sampling) {
                                    if (!v.Sampling->SetTimeEnabled)
                                      Refuse("This edition of the device keeps no samples");
                                    // Sampling boards must have SetTime enabled before polling.
                                    // Editions where SetTimeEnabled is false are refused.
                                    v.Sampling->SetTime = true;
                                  }
                                }
                                StopSignals signals;
                                // without --follow: until a few polls bring nothing new. The
                                // lines printed are counted, not the window's: the window keeps
                                // only its last lines and stops growing while records still come.
                                // A board whose inputs chatter is never quiet: the run is bounded
                                // (a full log streams in far fewer polls) and says why it ended.
                                constexpr int cMaxPolls = 2000;
                                size_t quiet = 0, lines = printer.Printed;
                                int polls = 0;
                                // Without --follow, polls run back to back and stop after five
                                // polls in a row add nothing, or after cMaxPolls. With --follow
                                // there is a 100 ms pause per poll until a stop signal.
                                while (!gStop && (*follow || quiet < 5)) {
                                  if (!*follow && ++polls > cMaxPolls) {
                                    std::cerr << "Events keep coming; give --follow to keep printing them\n";
                                    break;
                                  }
                                  panel->Poll();
                                  quiet = printer.Printed == lines ? quiet + 1 : 0;
                                  lines = printer.Printed;
                                  if (*follow) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                }
                                // Detaches the local printer before it goes out of scope, so the
                                // event window keeps no pointer to it.
                                c.Event.SetView(nullptr);
                              });
    c->add_flag("--follow", *follow, "Keep printing new events until Ctrl+C");
    c->footer("Exit codes: 0 also when --follow is ended with Ctrl+C; 2 a device without an event log.");
  }

  // erase-events
  {
    auto yes = std::make_shared<bool>(false);
    CLI::App* c = LinkCommand(app, "erase-events", "Erase the event memory of the device (needs --yes)",
                              [yes](TLinkRun& r) {
                                // The confirmation is checked before connecting, so nothing is
                                // sent without --yes.
                                if (!*yes) Refuse(std::string(cEraseQuestion) + " Give --yes to erase.");
                                TMonitorContext c(r.Hub);
                                auto panel = MakePanel(c);
                                TSimScreen& s = panel->Screen();
                                // Answers the screen's erase prompts with yes for this one action.
                                // Prompts is reset afterwards because ok is local.
                                TFixedPrompts ok(true);
                                s.Prompts = &ok;
                                s.Button98Click();
                                s.Prompts = nullptr;
                                std::cout << "Events erased\n";
                              });
    c->add_flag("--yes", *yes, "Confirm: all non-volatile events of the device are erased");
    c->footer("Exit codes: 2 without --yes (nothing is sent); 3 the erase failed after it began.");
  }
}

}  // namespace vex::cli
