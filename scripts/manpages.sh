#!/usr/bin/env bash
# Writes the manual pages vexsim(1), vexcli(1) and vexemu(1) into BUILD/man from the built
# programs' --help (help2man), vexcli's with the help of every command, its link options once and
# its exit codes.
#   scripts/manpages.sh BUILD VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
version=$2
out="$build/man"
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen  # vexsim answers --help without a display

# Text as roff without filling: backslashes and leading dots kept literal.
literal() {
  echo ".nf"
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  echo ".fi"
}

# Every command path of vexcli, depth first (config, config read, ...).
commands() {
  local path=("$@")
  [ ${#path[@]} -lt 4 ] || return 0
  "$build/vexcli" "${path[@]}" --help | awk '/^[A-Za-z].*:$/ { s = $0; next } s ~ /^Subcommands/ && /^  [a-z][-a-z0-9]*( |$)/ { print $1 }' |
    while read -r c; do
      echo "${path[*]:+${path[*]} }$c"
      commands "${path[@]}" "$c"
    done
}

files_section() {
  cat <<'ROFF'
[FILES]
.TP
.I vexsim.ini
The link settings (section Ports1), written by vexsim at its end and read by vexcli for every
option not given, in the settings folder.
.TP
.I Vex324/Config, Brix3/..., production logs, backups
The data folders, in the data folder.
.PP
A program run from a build folder or an unpacked archive keeps both beside its executable. An
installed program (below /usr or /opt) keeps the settings in
.I $XDG_CONFIG_HOME/vexsim
(default
.IR ~/.config/vexsim )
and the data folders in
.I $XDG_DATA_HOME/vexsim
(default
.IR ~/.local/share/vexsim ).
.B vexcli --where
prints the folders in use.
[ENVIRONMENT]
.TP
.B VEXSIM_HOME
Keep the settings and the data folders in this folder instead, for either kind of program.
.TP
.BR XDG_CONFIG_HOME ", " XDG_DATA_HOME
The user's settings and data folders of an installed program.
ROFF
}

serial_note() {
  cat <<'ROFF'
[SERIAL PORTS]
A serial port this user may not open is reported with the advice to add the user to the
\(aqdialout\(aq group (the group owning the port) and to log in again;
.B vexcli ports
marks such ports.
ROFF
}

# A command's help with its link options left to the LINK OPTIONS section.
without_link_options() {
  awk '/^Link options:$/ { print "Link options: see LINK OPTIONS"; skip = 1; next }
       skip && /^ / { next }
       { skip = 0; print }'
}

inc="$build/man/.vexcli.h2m"
{
  echo "[COMMANDS]"
  commands | while read -r -a c; do
    echo ".SS \"${c[*]}\""
    "$build/vexcli" "${c[@]}" --help | without_link_options | literal
  done
  echo "[LINK OPTIONS]"
  echo "Every command that talks to a device takes these; what is not given comes from the settings"
  echo "file (see FILES)."
  "$build/vexcli" identify --help | awk '/^Link options:$/ { on = 1; next } on && /^ / { print; next } on { exit }' |
    literal
  cat <<'ROFF'
[EXIT STATUS]
Every command ends with one of these codes; the help of a command above says where its own
differ and what a code means for it.
.TP
.B 0
The command did what it was asked.
.TP
.B 1
The device or the link failed, or the device refused the operation; the message is on standard
error (for example "No Response" or "Error /dev/ttyUSB0 : Error accessing specified device
[Error=13]").
.TP
.B 2
Refused before anything was sent to a device or written to a file: a command-line error (the
parser's message is on standard error; \-\-help itself ends with 0), a value out of range, a file
that cannot be read, a model or a device the command does not take, a missing \-\-yes.
.TP
.B 3
Failed after the device took a write (or after a file was written): the device may hold part of
what was sent.
.TP
.B 130
Interrupted with Ctrl+C.
.PP
Kept where they differ:
.B config diff
ends with 0 when the files are equal, 1 when they differ, 2 on an error;
.B upload
ends with 1 when the transfer fails, also once blocks were written;
.B produce
ends with 2 also when the link fails before its first write;
.BR monitor ,
.B events \-\-follow
and
.B rtu monitor
end with 0 when stopped with q or Ctrl+C.
ROFF
  files_section
  serial_note
} >"$inc"
help2man -N -s 1 --version-string="$version" -i "$inc" \
  -n "annunciator configuration, test and production utility (command line)" \
  -o "$out/vexcli.1" "$build/vexcli"

inc="$build/man/.vexsim.h2m"
{
  files_section
  serial_note
  echo "[SEE ALSO]"
  echo ".BR vexcli (1),"
  echo ".BR vexemu (1)"
} >"$inc"
help2man -N -s 1 --version-string="$version" -i "$inc" \
  -n "annunciator configuration, test and production utility" -o "$out/vexsim.1" "$build/vexsim"

inc="$build/man/.vexemu.h2m"
{
  echo "[SEE ALSO]"
  echo ".BR vexsim (1),"
  echo ".BR vexcli (1)"
} >"$inc"
help2man -N -s 1 --version-string="$version" -i "$inc" \
  -n "simulated annunciators, rack modules and rack RTU as Modbus slaves" -o "$out/vexemu.1" "$build/vexemu"

rm -f "$out"/.*.h2m
gzip -9n "$out"/*.1
