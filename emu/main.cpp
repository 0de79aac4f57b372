// vexemu: a simulated device of the family as a Modbus slave over TCP and/or a serial line
// on a pseudo-terminal.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "emu/Server.h"

namespace {

// Points at the server while Run may be blocked, so OnSignal can ask it to stop; while it is null
// a signal does nothing.
vex::emu::EmuServer* gServer = nullptr;
void OnSignal(int) {
  if (gServer) gServer->RequestStop();
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", or seconds since 2000-01-01.
uint32_t ParseMfgDate(const std::string& s) {
  // A plain integer is taken as seconds since 2000 as it stands, e.g. "12345"; anything else has
  // to be a date.
  int64_t v = 0;
  if (vex::TryStrToInt(s, v)) {
    if (v < 0 || v > 0xFFFFFFFFLL) throw vex::Exception("Manufacturing date out of range: " + s);
    return static_cast<uint32_t>(v);
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  // sscanf stops at the first mismatch, so n tells the forms apart: "2024-05-01" gives 3 and
  // leaves the time at 00:00:00, "2024-05-01 08:30:00" gives 6, and "2024-05-01 08:30" gives 5 and
  // is refused.
  const int n = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
  if ((n != 3 && n != 6) || y < 2000 || y > 2135 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
      mi > 59 || se > 59)
    throw vex::Exception("Manufacturing date must be YYYY-MM-DD[ HH:MM:SS] or seconds since 2000: " + s);
  return vex::DateTimetoBase(vex::EncodeDateTime(y, mo, d, h, mi, se));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated annunciators, rack modules and rack RTU as Modbus slaves"};
  std::string model = "vex324";
  int bootRev = -1, edition = -1, uniqueId = 1, slave = 0, bootWait = 1500, appStart = 800;
  bool noApp = false;
  std::string mfgDate, scenario, scratch;
  vex::emu::ServerOptions opt;
  std::string parity = "N";
  bool verbose = false;

  std::string models;
  // Builds the comma-separated list of model keys shown in the --model help, e.g. "a, b".
  for (const std::string& k : vex::emu::ModelKeys()) models += (models.empty() ? "" : ", ") + k;
  app.add_option("--model", model, "Model: " + models)->capture_default_str();
  app.add_option("--tcp", opt.tcpPort,
                 "Serve Modbus TCP on this port (0 = any free port; default 1502 when "
                 "no --serial is given)");
  app.add_option("--bind", opt.bindAddr, "TCP listening address")->capture_default_str();
  app.add_option("--unit", opt.units, "TCP unit identifier to answer (repeatable; default every unit)");
  app.add_flag("--serial", opt.serial, "Serve Modbus RTU on a pseudo-terminal and print its path");
  app.add_option("--baud", opt.baud, "Bit rate of the serial line")->capture_default_str();
  app.add_option("--parity", parity, "Parity of the serial line: N, E or O")->capture_default_str();
  app.add_option("--data-bits", opt.dataBits, "Data bits (7 or 8)")->capture_default_str();
  app.add_option("--stop-bits", opt.stopBits, "Stop bits (1 or 2)")->capture_default_str();
  app.add_flag("--pace", opt.pace,
               "Serial line at line speed (11 bit times per byte): a request is taken only after its "
               "time on the wire, replies are sent at that speed");
  app.add_option("--boot-rev", bootRev, "Boot revision (high byte of the boot identifier)");
  app.add_option("--edition", edition, "Application edition (high byte of the application identifier)");
  app.add_option("--unique-id", uniqueId,
                 "Unique ID (register 13), 1..65530; 0 is a new board that production has not "
                 "numbered yet")
      ->capture_default_str();
  app.add_option("--mfg-date", mfgDate,
                 "Manufacturing date: YYYY-MM-DD[ HH:MM:SS] or seconds since 2000 (default: none "
                 "on a new board, else a fixed date)");
  app.add_option("--slave", slave, "Own Modbus slave address (register 14), 1..247");
  app.add_option("--boot-wait", bootWait,
                 "Milliseconds the bootloader waits after a restart before it starts "
                 "the application")
      ->capture_default_str();
  app.add_option("--app-start", appStart,
                 "Milliseconds from a passed boot test ($FFF3) to the running application")
      ->capture_default_str();
  app.add_flag("--no-app", noApp, "A board whose application is missing or corrupt (boot state -2)");
  std::string blank;
  app.add_option("--blank-config", blank,
                 "A board whose stored configuration is blank: zeros (all 0) or ones (all $FFFF, an erased "
                 "EEPROM)")
      ->check(CLI::IsMember({"zeros", "ones"}));
  app.add_option("--scratch", scratch,
                 "Plain holding registers FIRST:COUNT outside the model's map (benchmarks)");
  app.add_option(
      "--fault", opt.faults,
      "Inject a fault (repeatable), e.g. \"noreply fn=3 nth=2\". Kinds: noreply (carried "
      "out, no reply), lost (never arrived: no effect, no reply), delay ms=N, late ms=N "
      "(the reply after N ms, default 300), dup ms=N (the reply twice, the copy N ms after "
      "it, default 20), split ms=N at=B, garbage bytes=N, badcrc, exception code=N, drop "
      "(TCP: carried out, then the connection closes without a reply), chatter ms=N "
      "(serial: a noise byte every N ms, default 1, while the line is idle). Options fn=F, reg=A (the "
      "first register or coil the request names), nth=N, every=N, times=N choose the requests");
  app.add_option("--control", opt.controlPort,
                 "Line-based control interface on this loopback port (0 = any)");
  app.add_flag("--stdin", opt.controlStdin, "Read control commands from standard input");
  app.add_flag("--demo", opt.demo, "Random field activity");
  bool lax = false;
  app.add_flag("--lax", lax, "Take configuration writes without the 0, $1234 unlock on register 15");
  app.add_option("--seed", opt.seed, "Random seed of the demo")->capture_default_str();
  app.add_option("--scenario", scenario, "Run a scenario file of control commands at start");
  app.add_flag("-v,--verbose", verbose, "Print diagnostics to standard error");
  // On a parse error or --help this macro returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);

  try {
    // Only the length is checked here; the character is uppercased next, so "e" becomes 'E'.
    if (parity.size() != 1) throw vex::Exception("Parity must be N, E or O: " + parity);
    opt.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity[0])));
    // A negative port means no TCP; with no --serial either, TCP on 1502 is chosen so that at
    // least one transport is served.
    if (opt.tcpPort < 0 && !opt.serial) opt.tcpPort = 1502;
    if (uniqueId < 0 || uniqueId > 65530) throw vex::Exception("Unique ID out of range [0..65530]");
    if (slave < 0 || slave > 247) throw vex::Exception("Slave address out of range [1..247]");
    // An MBAP unit identifier is a single byte.
    for (int u : opt.units)
      if (u < 0 || u > 255) throw vex::Exception("Unit identifier out of range [0..255]");
    // Each diagnostic line goes to standard error with a "vexemu: " prefix.
    if (verbose) opt.log = [](const std::string& s) { std::cerr << "vexemu: " << s << std::endl; };

    const vex::emu::ModelInfo info = vex::emu::ModelFor(model, bootRev, edition);
    auto dev = vex::emu::MakeDevice(info);
    // An explicit --mfg-date wins; otherwise a board with unique ID 0 gets 0, no date, and any
    // other board the fixed constant.
    const uint32_t date = !mfgDate.empty() ? ParseMfgDate(mfgDate) : uniqueId == 0 ? 0 : 0x2E0A3C00;
    dev->SetIdentity(static_cast<uint16_t>(uniqueId), date, static_cast<uint8_t>(slave));
    dev->SetBootWait(bootWait);
    dev->SetAppStart(appStart);
    if (noApp) dev->SetNoApplication();
    // "ones" fills the configuration with 0xFFFF and "zeros" with 0; CLI11's IsMember check has
    // already refused any other word.
    if (!blank.empty()) dev->SetBlankConfig(blank == "ones" ? 0xFFFF : 0);
    if (!scratch.empty()) {
      int64_t first = 0, count = 0;
      const size_t colon = scratch.find(':');
      // Accepts FIRST:COUNT with the block inside the 65536 registers: "100:20" covers 100..119,
      // "65535:1" is the last register, and "65535:2" is refused because 65535 + 2 exceeds
      // 0x10000.
      if (colon == std::string::npos || !vex::TryStrToInt(scratch.substr(0, colon), first) ||
          !vex::TryStrToInt(scratch.substr(colon + 1), count) || first < 0 || count < 1 ||
          first + count > 0x10000)
        throw vex::Exception("Scratch registers must be FIRST:COUNT inside 0..65535: " + scratch);
      dev->SetScratch(static_cast<uint16_t>(first), static_cast<uint16_t>(count));
    }
    // Strict unlock is the default; --lax turns it off.
    dev->SetStrictUnlock(!lax);
    // The device is moved into the server, so dev must not be used after this line.
    vex::emu::EmuServer server(std::move(dev), opt);
    // Set before the handlers are installed, so a signal arriving from here on reaches this
    // server.
    gServer = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#ifdef SIGPIPE
    // With SIGPIPE ignored, writing to a peer that has closed returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Open comes before the printout, which reports the ports and the path Open produced, such as
    // the port the system picked for --tcp 0.
    server.Open();
    std::cout << "vexemu: " << info.key << " boot=$" << vex::IntToHex(info.bootId, 4) << " app=$"
              << vex::IntToHex(info.appId, 4) << " segment=" << info.segSize << "\n";
    if (server.TcpPort() >= 0) std::cout << "tcp " << opt.bindAddr << ":" << server.TcpPort() << "\n";
    if (!server.PtyPath().empty())
      std::cout << "serial " << server.PtyPath() << " " << opt.baud << " " << opt.dataBits << opt.parity
                << opt.stopBits << "\n";
    if (server.ControlPort() >= 0) std::cout << "control 127.0.0.1:" << server.ControlPort() << "\n";
    // Flushed so that a process reading this output gets the addresses before Run blocks.
    std::cout << std::flush;
    if (!scenario.empty()) {
      const std::string r = server.Control("run " + scenario);
      if (r != "ok") throw vex::Exception(r);
    }
    server.Run();  // until a signal or "quit"
    // Run has returned after a signal or "quit"; Stop is called before gServer is cleared.
    server.Stop();
    gServer = nullptr;
  } catch (const std::exception& e) {
    // Failures thrown above are printed on standard error and give exit status 1.
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}
