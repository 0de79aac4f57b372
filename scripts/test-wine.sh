#!/usr/bin/env bash
# The Windows build under wine: the core's test suites as .exe files, then vexcli.exe against
# the Linux vexemu over a pseudo-terminal mapped as COM5 and over TCP, compared with the Linux
# vexcli against the same device. Skips (exit 0, saying so) without the cross-compiler or wine.
#   scripts/test-wine.sh [target ...]   (expects the Linux build in build/: vexcli, vexemu;
#                                        targets as for scripts/build-windows.sh)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lin="$here/build"
win="$here/build-win"
wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || true)
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ -z "$wine" ]; then
  echo "test-wine: skipped (needs g++-mingw-w64-x86-64-posix and wine64; scripts/setup.sh installs them)"
  exit 0
fi
for p in vexcli vexemu; do
  [ -x "$lin/$p" ] || { echo "test-wine: $lin/$p is missing (build it first)" >&2; exit 2; }
done
"$here/scripts/build-windows.sh" "$@" || exit 1

# a private wine prefix, made once
export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

# the simulated device: its pseudo-terminal is COM5 of the prefix
work=$(mktemp -d)
emu_pid=
cleanup() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null
  "$wine"server -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# paced as a real line: a request is taken only after its time on the wire, and the reply comes at
# the line's rate (the Windows side cannot tell a pseudo-terminal from a port and, like a real port,
# takes nothing that arrives before its request has left the line)
"$lin/vexemu" --model vex324 --serial --baud 38400 --pace --tcp 0 --boot-wait 300 >"$work/emu.out" 2>&1 &
emu_pid=$!
for _ in $(seq 50); do grep -q '^serial' "$work/emu.out" && grep -q '^tcp' "$work/emu.out" && break; sleep 0.1; done
pty=$(awk '/^serial/{print $2}' "$work/emu.out")
tcp=$(awk '/^tcp/{print $2}' "$work/emu.out")
[ -n "$pty" ] && [ -n "$tcp" ] || { fail "vexemu did not start"; cat "$work/emu.out"; exit 1; }
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"

echo "== the core's test suites under wine"
for t in "$win"/test_*.exe; do
  [ -e "$t" ] || continue
  if (cd "$win" && VEX_TEST_COM=COM5 "$wine" "$t" --gtest_brief=1 >"$t.log" 2>&1); then
    echo "ok   $(basename "$t") ($(grep -m1 -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$t.log" || echo ran))"
  else
    fail "$(basename "$t")"
    tail -n 30 "$t.log"
  fi
done

echo "== vexcli.exe against vexemu (COM5 and TCP)"
# the same command through both programs; outputs compared after the port names are made equal
# and the clock readings (which differ between two polls) are dropped
normal() { sed -e "s#$pty#PORT#g" -e 's#COM5#PORT#g' -e 's#"device_time":"[^"]*"#"device_time":T#' \
  -e 's#"difference_ms":-\?[0-9]*#"difference_ms":D#' -e 's/Elapsed=[0-9.]* sec/Elapsed=E sec/' -e 's/\r$//'; }
both() {
  local name=$1 link=$2
  shift 2
  local la wa
  la=(--port "$pty" --baud 38400)
  wa=(--port COM5 --baud 38400)
  if [ "$link" = tcp ]; then la=(--tcp "$tcp"); wa=(--tcp "$tcp"); fi
  "$lin/vexcli" "$@" "${la[@]}" >"$work/$name.lin" 2>&1
  local lrc=$?
  (cd "$win" && "$wine" ./vexcli.exe "${@//$work/Z:$work}" "${wa[@]}") >"$work/$name.win" 2>&1
  local wrc=$?
  if [ $lrc -ne $wrc ] || ! diff <(normal <"$work/$name.lin") <(normal <"$work/$name.win") >"$work/$name.diff"; then
    fail "$name over $link (Linux rc=$lrc, Windows rc=$wrc)"
    head -n 20 "$work/$name.diff" "$work/$name.win" 2>/dev/null | tail -n 25
  else
    echo "ok   $name over $link (rc=$lrc)"
  fi
}

"$lin/vexcli" config preset A --model vex324 -o "$work/a.eem" >/dev/null
app_hex() {  # a Vex324 application image of edition 8 (as scripts/demo-cli.sh makes it)
  local start=$((0x0800)) n=$((8 + 2048)) off a i k count sum line v
  printf ';PIC18F46K22\r\n'
  for ((off = 0; off < n; off += 16)); do
    a=$((start + off)) count=$((n - off < 16 ? n - off : 16))
    sum=$((count + (a >> 8 & 255) + (a & 255)))
    line=$(printf ':%02X%04X00' "$count" "$a")
    for ((i = 0; i < count; i++)); do
      k=$((off + i))
      if ((k == 6)); then v=$((0x54)); elif ((k == 7)); then v=8; elif ((k < 8)); then v=0; else v=$(((k * 37 + 1) & 255)); fi
      line+=$(printf '%02X' "$v")
      sum=$((sum + v))
    done
    printf '%s%02X\r\n' "$line" $(((256 - (sum & 255)) & 255))
  done
  printf ':00000001FF\r\n'
}
app_hex >"$work/app.hex"

# detection names the port it found
"$lin/vexcli" detect --ports "$pty" >"$work/detect.lin" 2>&1
lrc=$?
(cd "$win" && "$wine" ./vexcli.exe detect --ports COM5) >"$work/detect.win" 2>&1
wrc=$?
if [ $lrc -eq $wrc ] && diff <(normal <"$work/detect.lin") <(normal <"$work/detect.win") >/dev/null; then
  echo "ok   detect over COM5 (rc=$lrc)"
else
  fail "detect over COM5 (Linux rc=$lrc, Windows rc=$wrc)"
  cat "$work/detect.win"
fi
(cd "$win" && "$wine" ./vexcli.exe ports) >"$work/ports.win" 2>&1
echo "ok   ports ran (rc=$?): $(tr '\n' ' ' <"$work/ports.win" | cut -c1-100)"

for link in serial tcp; do
  both identify "$link" identify
  both config-write "$link" config write "$work/a.eem"
  both config-read "$link" config read
  both monitor "$link" monitor --once --json
  both upload "$link" upload "$work/app.hex"
  both identify-after "$link" identify
done

echo "== vexcli against vexemu.exe (TCP)"
(cd "$win" && exec "$wine" ./vexemu.exe --model vex324 --tcp 0 >"$work/emuwin.out" 2>&1) &
emuwin_pid=$!
for _ in $(seq 100); do grep -q '^tcp' "$work/emuwin.out" 2>/dev/null && break; sleep 0.1; done
wtcp=$(awk '/^tcp/{print $2}' "$work/emuwin.out" | tr -d '\r')
if [ -z "$wtcp" ]; then
  fail "vexemu.exe did not start"
  cat "$work/emuwin.out"
else
  "$lin/vexcli" identify --tcp "$wtcp" >"$work/idw.lin" 2>&1
  lrc=$?
  (cd "$win" && "$wine" ./vexcli.exe identify --tcp "$wtcp") >"$work/idw.win" 2>&1
  wrc=$?
  "$lin/vexcli" identify --tcp "$tcp" >"$work/idl.lin" 2>&1
  if [ $lrc -eq 0 ] && [ $wrc -eq 0 ] && diff <(normal <"$work/idw.lin") <(normal <"$work/idw.win") >/dev/null &&
    diff <(head -n 1 "$work/idw.lin") <(head -n 1 "$work/idl.lin") >/dev/null; then
    echo "ok   identify of vexemu.exe from Linux and from Windows"
  else
    fail "identify of vexemu.exe (Linux rc=$lrc, Windows rc=$wrc)"
    cat "$work/idw.lin" "$work/idw.win"
  fi
fi
kill "$emuwin_pid" 2>/dev/null

if ((fails)); then
  echo "test-wine: $fails failed"
  exit 1
fi
echo "test-wine: all passed"
