#!/usr/bin/env bash
# Usage: install-test.sh BUILD-FOLDER VERSION
# Installs the build into a temporary prefix, checks what landed there, and starts the
# installed window program: a plain start keeps everything in the user's configuration
# folder, --portable or files already beside the program keep everything there, and an
# installed copy (a folder it may not write) uses the configuration folder.
set -euo pipefail
build=$1
version=$2
id=io.github.zkpattern.zkpattern
ini='Zelk·正则星盘.ini'

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"  # the unprivileged user below must reach the programs
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zkpattern bin/zkpattern-batch share/applications/$id.desktop \
         share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/zkpattern" ] && [ -x "$prefix/bin/zkpattern-batch" ] || fail "programs not executable"
out=$(desktop-file-validate "$prefix/share/applications/$id.desktop") || fail "menu entry rejected: $out"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null || fail "metainfo rejected"
grep -q '^Categories=Development;Utility;$' "$prefix/share/applications/$id.desktop" || fail "categories"
grep -q '^Name\[zh_CN\]=' "$prefix/share/applications/$id.desktop" || fail "no Chinese name"

[ "$("$prefix/bin/zkpattern-batch" --version)" = "zkpattern-batch $version" ] || fail "batch program does not start"

home=$work/home
config=$home/.config/zkpattern
start() {
  # Starts, closes its window (saving the settings) and quits: start [RUNNER...] -- [ARGS...]
  local runner=()
  while [ "$1" != "--" ]; do runner+=("$1"); shift; done
  shift
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" ZK_QUIT_AFTER_START=1 \
      QT_QPA_PLATFORM=offscreen "${runner[@]}" "$prefix/bin/zkpattern" "$@" || fail "zkpattern exited with $?"
}
mkdir -p "$home/run" && chmod 700 "$home/run"

# A plain start, even from a folder it may write, keeps nothing beside the program.
start --
[ -f "$config/$ini" ] || fail "plain start: settings not in $config"
[ ! -e "$prefix/bin/$ini" ] || fail "plain start: settings written beside the program"
rm -rf "$config"

# Portable when asked, and from then on because its settings are there.
start -- --portable
[ -f "$prefix/bin/$ini" ] || fail "portable start: settings not beside the program"
start --
[ ! -e "$config" ] || fail "portable copy: the configuration folder was made"
find "$prefix/bin" -mindepth 1 ! -name zkpattern ! -name zkpattern-batch -exec rm -rf {} +

# An installed copy: root may write anywhere, so the program then runs as an ordinary user.
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$home"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  chmod a-w "$prefix/bin"
  as=()
fi
start "${as[@]}" --
[ -f "$config/$ini" ] || fail "installed start: settings not in $config"
[ ! -e "$prefix/bin/$ini" ] || fail "installed start: settings written beside the program"
ls -A "$config"
