#!/usr/bin/env bash
# Usage: install-test.sh BUILD-FOLDER VERSION
# Installs the build into a temporary prefix, checks what landed there, and starts the
# installed window program twice: from a folder it may write (everything stays beside it)
# and from one it may not (everything goes to the user's configuration folder).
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
  # Starts, closes its window (saving the settings) and quits.
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" ZK_QUIT_AFTER_START=1 \
      QT_QPA_PLATFORM=offscreen "$@" "$prefix/bin/zkpattern" || fail "zkpattern exited with $?"
}
mkdir -p "$home/run" && chmod 700 "$home/run"

# A copy in a folder it may write is portable.
start
[ -f "$prefix/bin/$ini" ] || fail "portable start: settings not beside the program"
[ ! -e "$config" ] || fail "portable start: the configuration folder was made"
rm -rf "$prefix/bin/$ini" "$prefix/bin/inibin"

# An installed copy: root may write anywhere, so the program then runs as an ordinary user.
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$home"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  chmod a-w "$prefix/bin"
  as=()
fi
start "${as[@]}"
[ -f "$config/$ini" ] || fail "installed start: settings not in $config"
[ ! -e "$prefix/bin/$ini" ] || fail "installed start: settings written beside the program"
ls -A "$config"
