#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need; does nothing when all are there.
# --bench adds the programs the benchmarks compare with, --fuzz clang and the libFuzzer runtime.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n libpcre2-dev libuchardet-dev libgtest-dev libbenchmark-dev
          fonts-wqy-microhei xvfb xauth imagemagick valgrind
          desktop-file-utils appstream)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(ripgrep pcre2-utils sd time) ;;
    --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;  # the runtime is only recommended by clang
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
