// vexcli's one way into the link (LinkCommand: the link options, the hub they set up, the exit
// code of a failure), and the link commands: port list, detection, identification and single
// Modbus requests, on the same hub as the program and with its settings file for defaults.

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>

#include "cli/Commands.h"
#include "cli/LinkHub.h"
#include "comm/LinkIni.h"
#include "comm/PortAccess.h"
#include "comm/Ports.h"
#include "comm/ReplyEnd.h"

namespace vex::cli {

namespace {

// The hub's console on the command line: with --log it prints the log as it grows (frames,
// status messages, errors); it notes when the hub began a TCP connection.
class LinkConsole : public IConsole {
 public:
  bool Echo = false;
  bool Connecting = false;
  void LogAppended(const std::string& line) override {
    if (line == "Socket Connecting") Connecting = true;
    if (Echo) std::cerr << line << "\n";
  }
};

constexpr const char* kLinkGroup = "Link options";

void AddLinkOptions(CLI::App* c, LinkOptions& o) {
  auto in = [](CLI::Option* opt) { opt->group(kLinkGroup); };
  in(c->add_option("--ini", o.ini,
                   "Settings file (default: vexsim.ini in the settings folder, see --where)"));
  in(c->add_option("--port", o.port, "Serial port, e.g. /dev/ttyUSB0 (selects the serial link)"));
  in(c->add_option("--baud", o.baud, "Bit rate: 1200 2400 4800 9600 19200 38400 57600 115200"));
  in(c->add_option("--parity", o.parity, "Parity and stop bits: 8n1 8e1 8o1 8n2 8e2 8o2"));
  in(c->add_option("--node", o.node, "Serial node address (0..255, $hex or 0xhex)"));
  in(c->add_option("--timeout", o.timeout, "End-of-reply silence in ms"));
  in(c->add_option("--blind", o.blind, "Reply window in ms"));
  in(c->add_option("--tcp", o.tcp, "Modbus TCP target HOST[:PORT] (selects the network link)"));
  in(c->add_option("--unit", o.unit, "Modbus TCP unit identifier (1..31)"));
  in(c->add_flag("--log", o.log, "Echo every frame and message as the console log does (on stderr)"));
  in(c->add_flag("--no-fast", o.noFast,
                 "Turn \"Fast reply detection\" off: every reply waits for the end-of-reply silence"));
  in(c->add_flag("--echo", o.echo,
                 "\"Suppress echo\": drop the request echoed by a half-duplex RS-485 adapter"));
  in(c->add_flag("--rs485", o.rs485,
                 "Let the port's driver switch RTS around each request (RS-485 direction)"));
}

int Position(const std::string& value, const char* const* texts, int count, const char* what) {
  for (int i = 0; i < count; ++i)
    if (value == texts[i]) return i;
  std::string all;
  for (int i = 0; i < count; ++i) all += std::string(i ? ", " : "") + texts[i];
  throw Exception(std::string(what) + " '" + value + "' is not one of " + all);
}

// HOST as a dotted address: numbers stay as typed (the hub normalises them), names are resolved.
std::string HostAddress(const std::string& host) {
  if (!host.empty() && host.find_first_not_of("0123456789.") == std::string::npos) return host;
  std::string dotted;
  if (!platform::ResolveIPv4(host, dotted)) throw Exception("Unknown host '" + host + "'");
  return dotted;
}

// The settings of the file, overridden by the options; `console` echoes the log with --log.
void ApplyLinkOptions(TPorts1& p, const LinkOptions& o, TRates rates, LinkConsole& console) {
  p.IniPath = o.ini.empty() ? IniPathOf("vexsim") : o.ini;
  p.LoadSettings();
  console.Echo = o.log;
  p.SetConsole(&console);
  if (!o.port.empty()) {
    p.ActivePage = lpComm;
    p.ComboBox1 = o.port;
  }
  if (!o.tcp.empty()) {
    p.ActivePage = lpNetwork;
    std::string host = o.tcp;
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
      p.LabeledEdit31 = host.substr(colon + 1);
      host.resize(colon);
    }
    p.LabeledEdit30 = HostAddress(host);
  }
  if (!o.baud.empty())
    p.ComboBox2Change(Position(o.baud, cBaudText, static_cast<int>(std::size(cBaudText)), "Baud"));
  if (!o.parity.empty())
    p.ComboBox3 = Position(o.parity, cParityText, static_cast<int>(std::size(cParityText)), "Parity");
  if (!o.node.empty()) p.LabeledEdit1 = o.node;
  if (!o.unit.empty()) p.LabeledEdit32 = o.unit;
  const bool net = p.NetworkActive();
  if (!o.timeout.empty()) (net ? p.LabeledEdit33 : p.TimeoutEdit()) = o.timeout;
  if (!o.blind.empty()) (net ? p.LabeledEdit34 : p.BlindEdit()) = o.blind;
  if (rates == TRates::Every) {  // a search tries several rates: both timing pairs take the values
    if (!o.timeout.empty()) p.LabeledEdit10 = p.LabeledEdit20 = o.timeout;
    if (!o.blind.empty()) p.LabeledEdit11 = p.LabeledEdit21 = o.blind;
  }
  if (o.noFast) p.CheckBox5 = false;
  if (o.echo) p.CheckBox6 = true;
  if (o.rs485) p.CheckBox7 = true;
}

// The hub with the settings of the file, overridden by the options.
struct Hub {
  Hub(const LinkOptions& o, TRates rates) {
    Checked([&] { ApplyLinkOptions(p, o, rates, console); });
  }
  // The hub tried to reach a device: an exchange, a serial port it tried to open, a connection.
  bool LinkTried(const TLinkRun& run) const { return run.Exchanges() > 0 || p.ComFai || console.Connecting; }
  LinkConsole console;  // outlives the hub, which may still log while closing
  TPorts1 p;
};

void PrintIdentification(const TPorts1& p) {
  std::cout << "Boot ID: " << p.BootId << "\n";
  std::cout << "App ID: " << p.AppId << "\n";
  std::cout << "Boot State: " << p.BootStat << "\n";
  std::cout << "Uniqe ID: " << p.UniqeId << "\n";
  std::cout << "Mfg Date: " << p.MfgDate << "\n";
  std::cout << "Modbus ID: " << p.ModbusId << "\n";
}

// The mark of a port this user may not open, with how to gain access; "" for an open port.
std::string DeniedMark(const std::string& port) {
  return PortDenied(port) ? "  (no access) " + PortPermissionHint(port, EACCES) : "";
}

void PrintValues(const TPorts1& p, TTestGroup g) {
  for (const auto& line : p.Group(g).Values) std::cout << line << "\n";
}

// The function code of a whole reply (as the hub's reply detection judges it: its CRC right on
// the serial line, its header's length over TCP), -1 for no reply or a broken one.
int ReplyFunction(const ByteStr& r, bool net) {
  if (net ? r.size() < 8 || !TcpReplyComplete(r) : !RtuReplyComplete(r)) return -1;
  return static_cast<unsigned char>(r[net ? 7 : 1]);  // after the MBAP header and the unit, or the node
}

// Modbus functions that write: single coil, single register, coils, registers, file record.
bool WriteFunction(unsigned fn) { return fn == 0x05 || fn == 0x06 || fn == 0x0F || fn == 0x10 || fn == 0x15; }

// A request of the diagnostics pages: the link is opened first, so that a value the hub refuses
// before it sends is told from a link that cannot be opened.
void Request(TLinkRun& r, void (TPorts1::*send)()) {
  r.Hub.SetConnectPort(true);
  r.Check([&] { (r.Hub.*send)(); });
}

}  // namespace

void TLinkRun::Exchanged() {
  if (!Hub.ComBsy) return;  // the hub waiting for a connection, not the end of an exchange
  const int fn = ReplyFunction(Hub.ComBuf, Hub.NetworkActive());
  if (fn < 0 || (fn & 0x80)) {
    ++counts_.failed;
    return;
  }
  ++counts_.answered;
  if (WriteFunction(static_cast<unsigned>(fn))) ++counts_.written;
}

CLI::App* LinkCommand(CLI::App& parent, const char* name, const char* help,
                      std::function<void(TLinkRun&)> body, TRates rates) {
  auto o = std::make_shared<LinkOptions>();
  CLI::App* c = parent.add_subcommand(name, help);
  AddLinkOptions(c, *o);
  c->callback([o, rates, body = std::move(body)] {
    Hub h(*o, rates);
    TLinkRun run(h.p, *o);
    h.p.ProcessMessages = [&run] { run.Exchanged(); };
    struct Unhook {  // the hub, which may still close its link, outlives the count
      TPorts1& p;
      ~Unhook() { p.ProcessMessages = nullptr; }
    } unhook{h.p};
    try {
      body(run);
    } catch (const TExitError&) {
      throw;
    } catch (const std::exception& e) {
      // a failure before the hub tried the link is a refused setting (--node 300) or request
      const std::string what = e.what();
      throw TExitError(run.Written() > 0  ? TExit::Written
                       : h.LinkTried(run) ? TExit::Failed
                                          : TExit::Refused,
                       what == cNoPortMsg ? what + ": give --port PORT or --tcp HOST[:PORT]" : what);
    }
  });
  return c;
}

void AddLinkCommands(CLI::App& app) {
  // ports: the port list of this computer; nothing is sent
  {
    auto log = std::make_shared<bool>(false);
    CLI::App* c = app.add_subcommand("ports", "List the USB serial ports present");
    c->add_flag("--log", *log, "Echo the console log (on stderr)");
    c->footer("Exit codes: 0 listed; 1 no USB serial port found (the on-board ports are listed).");
    c->callback([log] {
      LinkOptions o;
      o.log = *log;
      Hub h(o, TRates::Chosen);
      try {
        h.p.ComboBox1DropDown();
      } catch (const Exception& e) {
        for (const auto& port : h.p.PortItems) std::cout << port << DeniedMark(port) << "\n";
        throw TExitError(TExit::Failed, e.what());
      }
      for (const auto& port : h.p.PortItems) {
        const int ms = UsbLatencyTimer(port, h.p.PortRoots);
        std::cout << port;
        if (ms >= 0) std::cout << "  latency timer " << ms << " ms" << (ms > 1 ? " (1 ms is fastest)" : "");
        std::cout << DeniedMark(port) << "\n";
      }
    });
  }

  // detect
  {
    auto ports = std::make_shared<std::vector<std::string>>();
    CLI::App* c = LinkCommand(
        app, "detect", "Search every serial port at 38400, 19200 and 57600 baud and identify",
        [ports](TLinkRun& r) {
          TPorts1& p = r.Hub;
          // a single --port narrows the search to that port
          p.FixedPorts = *ports;
          if (p.FixedPorts.empty() && !r.Options.port.empty()) p.FixedPorts = {r.Options.port};
          p.Button2Click();
          std::cout << "Target Found...\n";
          std::cout << "Port: " << p.ComboBox1 << "\n";
          std::cout << "Baud: " << cBaudText[p.ComboBox2] << " " << cParityText[p.ComboBox3] << "\n";
          PrintIdentification(p);
          std::cout << "Page: " << p.TargetPage << "\n";
        },
        TRates::Every);
    c->add_option("--ports", *ports, "Ports to search instead of the discovered ones (comma separated)")
        ->delimiter(',');
  }

  // identify
  LinkCommand(app, "identify", "Identify the device on the given link", [](TLinkRun& r) {
    r.Hub.Button51Click();
    PrintIdentification(r.Hub);
  });

  // read, read-input, coils, inputs
  struct ReadDef {
    const char* name;
    const char* help;
    TTestGroup group;
    void (TPorts1::*send)();
    const char* addressHelp;
    const char* countHelp;
    const char* count;  // default quantity; null: the quantity is required
  };
  static const ReadDef reads[] = {
      {"read", "Read holding registers (function 0x03)", TTestGroup::Registers, &TPorts1::SendQuery03,
       "Starting address (0..65535, $hex or 0xhex)", "Quantity of registers (1..123, default 1)", "1"},
      {"read-input", "Read input registers (function 0x04)", TTestGroup::Registers, &TPorts1::SendQuery04,
       "Starting address (0..65535, $hex or 0xhex)", "Quantity of registers (1..123, default 1)", "1"},
      {"coils", "Read coils (function 0x01)", TTestGroup::Coils, &TPorts1::SendQuery01,
       "Starting address (0..65535)", "Quantity (1..512)", nullptr},
      {"inputs", "Read discrete inputs (function 0x02)", TTestGroup::Coils, &TPorts1::SendQuery02,
       "Starting address (0..65535)", "Quantity (1..512)", nullptr},
  };
  for (const ReadDef& d : reads) {
    auto addr = std::make_shared<std::string>();
    auto count = std::make_shared<std::string>(d.count ? d.count : "");
    CLI::App* c = LinkCommand(app, d.name, d.help, [addr, count, &d](TLinkRun& r) {
      auto& g = r.Hub.Group(d.group);
      g.First = *addr;
      g.Second = *count;
      Request(r, d.send);
      PrintValues(r.Hub, d.group);
    });
    c->add_option("address", *addr, d.addressHelp)->required();
    CLI::Option* n = c->add_option("count", *count, d.countHelp);
    if (!d.count) n->required();
  }

  // write
  {
    auto addr = std::make_shared<std::string>();
    auto values = std::make_shared<std::vector<std::string>>();
    CLI::App* c = LinkCommand(
        app, "write", "Write registers (function 0x10; one value as a single register, more as a block)",
        [addr, values](TLinkRun& r) {
          if (values->size() == 1) {
            auto& g = r.Hub.Group(TTestGroup::WriteReg);
            g.First = *addr;
            g.Second = values->front();
            Request(r, &TPorts1::SendQuery06);
            return;
          }
          auto& g = r.Hub.Group(TTestGroup::WriteMulti);
          g.First = *addr;
          g.Second.clear();
          std::string all;
          for (const auto& v : *values) all += v + " ";
          g.Values = {all};
          Request(r, &TPorts1::SendQuery10);
        });
    c->add_option("address", *addr, "Starting address (0..65535)")->required();
    c->add_option("values", *values, "Values (0..65535: decimal, $hex or 0xhex)")->required();
  }

  // write-coil
  {
    auto addr = std::make_shared<std::string>();
    auto value = std::make_shared<std::string>();
    CLI::App* c =
        LinkCommand(app, "write-coil", "Write one coil (function 0x05)", [addr, value](TLinkRun& r) {
          auto& g = r.Hub.Group(TTestGroup::WriteCoil);
          g.First = *addr;
          g.Second = *value == "on" ? "1" : *value == "off" ? "0" : *value;
          Request(r, &TPorts1::SendQuery05);
        });
    c->add_option("address", *addr, "Output address (0..65535)")->required();
    c->add_option("value", *value, "on, off, or the value byte (1 is sent as ON)")->required();
  }

  // echo
  {
    auto value = std::make_shared<std::string>();
    CLI::App* c =
        LinkCommand(app, "echo", "Diagnostic echo (function 0x08, sub-function 0)", [value](TLinkRun& r) {
          r.Hub.Group(TTestGroup::Echo).First = *value;
          Request(r, &TPorts1::SendQuery08);
          std::cout << r.Hub.Group(TTestGroup::Echo).Second << "\n";
        });
    c->add_option("value", *value, "Requested value (0..65535)")->required();
  }

  // boot-state
  LinkCommand(app, "boot-state", "Read the boot state (register 15)", [](TLinkRun& r) {
    r.Hub.SetConnectPort(true);
    r.Hub.BootState();
    std::cout << "Boot State: " << r.Hub.BootStat << "\n";
  });

  // files
  LinkCommand(app, "files", "Show the device's six file slots", [](TLinkRun& r) {
    r.Hub.InspectFiles();
    for (int i = 0; i < 6; ++i) std::cout << "File #" << i + 1 << ": " << r.Hub.FileSlots[i] << "\n";
  });
}

}  // namespace vex::cli
