#!/usr/bin/env bash
# Cross-compiles the core, vexcli.exe, vexemu.exe (TCP only) and the core's test suites for
# 64-bit Windows with Debian's mingw-w64 (static runtime: no DLL to ship), then packs
# build-win/vexsim-cli-win64.zip.
#   scripts/build-windows.sh [target ...]     (default: vexcli vexemu and the Windows test suites)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/build-win"
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  { echo "build-windows: x86_64-w64-mingw32-g++-posix is missing (scripts/setup.sh installs it)" >&2; exit 2; }

# the header-only libraries of the Debian packages, without the rest of /usr/include
deps="$out/deps/include"
mkdir -p "$deps"
for h in /usr/include/CLI /usr/include/nlohmann /usr/include/SimpleIni.h; do
  [ -e "$h" ] || { echo "build-windows: $h is missing (scripts/setup.sh installs it)" >&2; exit 2; }
  ln -sfn "$h" "$deps/$(basename "$h")"
done

cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVEX_GUI=OFF -DVEX_WIN_DEPS="$deps" >/dev/null
targets=("$@")
((${#targets[@]})) || targets=(vexcli vexemu win_tests)
nice cmake --build "$out" -j"${VEX_JOBS:-2}" --target "${targets[@]}"

# the package: the two programs and a short README
if [ -f "$out/vexcli.exe" ] && [ -f "$out/vexemu.exe" ]; then
  stage="$out/pkg/vexsim-cli"
  rm -rf "$out/pkg" && mkdir -p "$stage"
  cp "$out/vexcli.exe" "$out/vexemu.exe" "$stage/"
  cp "$here/scripts/windows-README.txt" "$stage/README.txt"
  (cd "$out/pkg" && rm -f ../vexsim-cli-win64.zip && python3 -m zipfile -c ../vexsim-cli-win64.zip vexsim-cli)
  echo "build-windows: $out/vexsim-cli-win64.zip"
fi
