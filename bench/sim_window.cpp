// Cost of a scanning simulator window in the whole Qt program: the Vex324 simulator window
// scanning the demonstration device with the event window and the hub's window (its log) open,
// the program's own event loop and idle driver running. Prints polls per second and the
// program's CPU in % of one core (the simulated device is a child process and not
// counted), once as it runs and once with "Every frame in the log" ticked (a shown read of every
// poll, as the event record was before its lines were folded).
//   bench_sim_window [seconds per run]     (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <sys/resource.h>
#include <unistd.h>

#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AppWindows.h"
#include "app/Program.h"
#include "app/SimView.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct NoDesktop : vex::IDesktop {
  bool RaiseWindow(const std::string&) override { return false; }
  bool FileExists(const std::string&) const override { return false; }
  void Open(const std::string&) override {}
};

void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vex;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  VexApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string dir =
      std::filesystem::temp_directory_path() / ("bench-window-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    MapSettingsStore store;
    NoDesktop desktop;
    TProgram program(app, TStartInfo{dir + "/vexsim", false}, store, desktop, dir + "/vexsim.ini");
    try {
      program.StartDemo("vex324");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    program.Show();
    Spin(1000);  // the main window activated (which stops every scan) and the device up
    TInstances& in = program.In();
    if (IToolWindow* ports = in.Main1.Tool("Ports1")) ports->Show();
    SimView* sim = program.Windows().Sim("Vex324sim1");
    sim->Tool().Show();
    sim->Tool().StartScan();
    program.Windows().Event1().show();
    Spin(500);
    if (!sim->Sim().Scanning()) {
      std::fprintf(stderr, "the scan did not start: %s\n", in.Ports1.Text(TConsoleText::LastError).c_str());
      return 1;
    }
    std::printf(
        "Vex324 simulator window scanning the demonstration device with the event and hub windows open, "
        "%.1f s per run\n",
        seconds);
    for (const bool everyFrame : {false, true}) {
      in.Ports1.CheckBox4 = everyFrame;
      const uint64_t polls0 = sim->Sim().Polls;
      const double cpu0 = CpuSeconds();
      const auto t0 = std::chrono::steady_clock::now();
      Spin(static_cast<int>(seconds * 1000));
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const double cpu = CpuSeconds() - cpu0;
      std::printf("%-28s polls/s %6.1f   CPU %5.2f %% of one core (target < 5 %%)%s\n",
                  everyFrame ? "every frame in the log" : "as it runs",
                  static_cast<double>(sim->Sim().Polls - polls0) / wall, 100.0 * cpu / wall,
                  sim->Sim().Scanning() ? "" : "   (scan stopped)");
    }
    program.End();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
