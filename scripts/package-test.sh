#!/usr/bin/env bash
# The package as a user gets it: built from build/ (scripts/package.sh), installed, its programs run
# as an ordinary user (not root, who may write anywhere) with a scratch HOME, then removed.
# Settings and saved files must land in that user's XDG folders, nothing beside /usr/bin.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"

deb=$("$here/scripts/package.sh" | tail -n 1)
echo "Installing $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null

scratch=$(mktemp -d)
emu=""
cleanup() {
  [ -n "$emu" ] && kill "$emu" 2>/dev/null || true
  $sudo rm -rf "$scratch"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vexsim >/dev/null || true
}
trap cleanup EXIT
$sudo chown 65534:65534 "$scratch"
# nobody/nogroup, no supplementary groups, a clean environment with the scratch folder as HOME;
# the caller's (sub)shell becomes the program, so a program started with & is the one $! names
# and the one cleanup stops: call it in a subshell, a pipeline or with &
as_user() {
  exec $sudo setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i HOME="$scratch" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}
fail() { echo "package test: $*" >&2; exit 1; }

# (grep reads its whole input: with pipefail, grep -q could end the writer with SIGPIPE and fail)
as_user /usr/bin/vexcli --help | grep "identify" >/dev/null || fail "vexcli --help lists no commands"
for page in vexsim vexcli vexemu; do
  [ -s "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done
zcat /usr/share/man/man1/vexcli.1.gz | grep '^\.SH "EXIT STATUS"' >/dev/null || fail "vexcli(1) has no exit codes"
where=$(as_user /usr/bin/vexcli --where)
grep -q "^Settings file: $scratch/.config/vexsim/vexsim.ini$" <<<"$where" || fail "settings not in XDG_CONFIG_HOME: $where"
grep -q "^Data folders:  $scratch/.local/share/vexsim$" <<<"$where" || fail "data not in XDG_DATA_HOME: $where"

# vexcli against the installed simulator, and a backup saved into the data folder
out="$scratch/emu.out"
as_user /usr/bin/vexemu --model vex324 --tcp 0 >"$out" 2>&1 &
emu=$!
for _ in $(seq 50); do grep -q "^tcp " "$out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^tcp .*:\([0-9]*\)$/\1/p' "$out")
[ -n "$port" ] || fail "vexemu did not start: $(cat "$out")"
as_user /usr/bin/vexcli identify --tcp "127.0.0.1:$port" | grep "^App ID: " >/dev/null || fail "identify failed"
(as_user /usr/bin/vexcli config backup --tcp "127.0.0.1:$port") >/dev/null || fail "config backup failed"
ls "$scratch"/.local/share/vexsim/Vex324/Config/SN*.eep >/dev/null 2>&1 || fail "no backup in the data folder"
kill "$emu"; wait "$emu" 2>/dev/null || true; emu=""

# the program against its simulated device for a few seconds; SIGTERM ends it and it saves its settings
set +e
(as_user timeout -s TERM 6 /usr/bin/vexsim --demo) >"$scratch/vexsim.out" 2>&1
rc=$?
set -e
[ "$rc" -eq 0 ] || [ "$rc" -eq 124 ] || fail "vexsim --demo ended with $rc: $(cat "$scratch/vexsim.out")"
[ -s "$scratch/.config/vexsim/vexsim.ini" ] || fail "vexsim saved no settings: $(cat "$scratch/vexsim.out")"
[ ! -e /usr/bin/vexsim.ini ] || fail "settings written beside the installed program"
echo "Package test passed: $(basename "$deb")"
