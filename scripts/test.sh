#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the full build (core, emulator, command line, Qt application) and all its tests;
#   2. the Debian package built from that build, installed, run as an ordinary user and removed;
#   3. the core and emulator tests again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   4. the Windows build of the core, vexcli and vexemu under wine (scripts/test-wine.sh; skipped,
#      saying so, where the cross-compiler or wine is missing).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$here/scripts/setup.sh" --deps

# The code follows the committed clang-format configuration.
unformatted=$(cd "$here" && git ls-files '*.cpp' '*.h' 2>/dev/null |
  while read -r f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done)
if [ -n "$unformatted" ]; then
  echo "Not formatted with clang-format (run clang-format -i on them):"; echo "$unformatted"; exit 1
fi

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$here/build" -j"$jobs"
(cd "$here/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")
# Every window under a window manager on a 1366x768 screen: on the screen, not grown for a message,
# off the main window's controls where there is room.
VEX_BUILD="$here/build" VEX_SIZES=1366x768 "$here/scripts/render-windows.sh" 'WindowsOnScreenTest.*'

"$here/scripts/package-test.sh"

cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEX_SANITIZE=ON -DVEX_CORE_ONLY=ON
cmake --build "$here/build-asan" -j"$jobs"
(cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")

# Under wine, the suites of the system seams (files, registry, serial port, sockets, settings) and
# the end-to-end comparison; `scripts/test-wine.sh` without targets runs every suite that builds
# for Windows (the others test the same platform-free rules the Linux run has just passed).
VEX_JOBS="$jobs" "$here/scripts/test-wine.sh" vexcli vexemu test_shell test_link test_comm
