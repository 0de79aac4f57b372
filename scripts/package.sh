#!/usr/bin/env bash
# Builds the Debian package build/vexsim_<version>_<arch>.deb from the programs of build/ (built
# first when missing or stale) and checks it: lintian (no errors), the desktop entry and the
# AppStream metainfo. Prints the package's path last.
#   scripts/package.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" --target vexsim vexcli vexemu

desktop-file-validate "$here/packaging/net.vexsim.vexsim.desktop"
appstreamcli validate --no-net --pedantic "$here/packaging/net.vexsim.vexsim.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$here/packaging/net.vexsim.vexsim.metainfo.xml"

# manual pages from the programs' own --help, and the package's changelog
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
"$here/scripts/manpages.sh" "$build" "$version"
{
  echo "vexsim ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- VexSim developers <developers@vexsim.net>  $(LC_ALL=C date -R -d "@$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)")"
} | gzip -9n >"$build/changelog.gz"

rm -f "$build"/vexsim_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vexsim_*.deb)
# the package is refused on any error; warnings are listed
lintian --fail-on error "$deb" >&2
echo "$deb"
