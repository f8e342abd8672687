#!/usr/bin/env bash
# SearchAll against `rg -o` and `pcre2grep -o` over the same generated mixed
# Chinese/ASCII text, several repetitions interleaved, medians and ratios.
# RegexEngine reads the GB18030 file (program text); rg and pcre2grep read the
# same text in UTF-8, their native encoding. All three match case-insensitively
# with Unicode classes (the window's default options). rg and pcre2grep write
# every match to a pipe; the SearchAll time covers decoding the text and finding
# every match (the "+texts" column adds converting every match back). Then Replace
# over the same text (decoding, replacing and encoding the result back).
# Environment: MB (default 50), REPS (default 5), BUILD (build folder).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build/bench-engine}
mb=${MB:-50}
reps=${REPS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in rg pcre2grep; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages ripgrep, pcre2-utils)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zk_engine_bench -j2 >/dev/null
bench=$(find "$build" -name zk_engine_bench -type f -perm -u+x | head -1)

read -r gbBytes utf8Bytes < <("$bench" generate "$work/text.gb18030" "$work/text.utf8" "$mb")
echo "text: $gbBytes bytes GB18030 (RegexEngine), $utf8Bytes bytes UTF-8 (rg, pcre2grep); $reps repetitions"

now() { date +%s%N; }
url='https?://[\w.-]+(/[\w./?%&=-]*)?'
names=('\d+' 'e-mail' '[\u4e00-\u9fa5]+' 'URL')
ours=('\d+' '\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*' '[\u4e00-\u9fa5]+' "$url")
rgs=('\d+' '\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*' '[\u4e00-\u9fa5]+' "$url")
pcres=('(*UCP)\d+' '(*UCP)\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*' '(*UCP)[\x{4e00}-\x{9fa5}]+' "(*UCP)$url")

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-18s %9s %9s %9s | %8s %8s %8s %8s | %7s %7s\n' expression matches rg-n pcre-n \
  search +texts rg pcre2grep vs-rg vs-pcre
for k in "${!names[@]}"; do
  : >"$work/ours" >"$work/ourstexts" >"$work/rg" >"$work/pcre"
  for ((r = 0; r < reps; r++)); do
    read -r n search texts < <("$bench" search "$work/text.gb18030" "${ours[$k]}" 1)
    echo "$search" >>"$work/ours"
    echo "$texts" >>"$work/ourstexts"
    t0=$(now); rgN=$(rg -o -N -i -- "${rgs[$k]}" "$work/text.utf8" | wc -l); t1=$(now)
    echo "$(( t1 - t0 ))e-9" | awk '{printf "%.4f\n", $1 + 0}' >>"$work/rg"
    t0=$(now); pcreN=$(pcre2grep -o -u -i -- "${pcres[$k]}" "$work/text.utf8" | wc -l); t1=$(now)
    echo "$(( t1 - t0 ))e-9" | awk '{printf "%.4f\n", $1 + 0}' >>"$work/pcre"
  done
  s=$(median <"$work/ours"); st=$(median <"$work/ourstexts")
  g=$(median <"$work/rg"); p=$(median <"$work/pcre")
  printf '%-18s %9s %9s %9s | %8s %8s %8s %8s | %7s %7s\n' "${names[$k]}" "$n" "$rgN" "$pcreN" \
    "$s" "$st" "$g" "$p" "$(awk -v a="$s" -v b="$g" 'BEGIN{printf "%.2f", a/b}')" \
    "$(awk -v a="$s" -v b="$p" 'BEGIN{printf "%.2f", a/b}')"
done
for k in "${!names[@]}"; do
  printf '%-18s cross-check against plain PCRE2: %s\n' "${names[$k]}" \
    "$("$bench" check "$work/text.gb18030" "$work/text.utf8" "${ours[$k]}" "${pcres[$k]#(\*UCP)}" || true)"
done
echo "times in seconds (medians); vs-rg and vs-pcre: SearchAll time / tool time (below 1 is faster)"

printf '%-18s %-10s %12s | %8s\n' replace by bytes-out replace
for pair in '\d+|#' '[\u4e00-\u9fa5]+|<$&>' 'e|'; do
  expression=${pair%%|*}
  replacement=${pair#*|}
  read -r bytes seconds < <("$bench" replace "$work/text.gb18030" "$expression" "$replacement" "$reps")
  printf '%-18s %-10s %12s | %8s\n' "$expression" "\"$replacement\"" "$bytes" "$seconds"
done
echo "replace: median seconds of Replace over $reps runs"
read -r decode encode kernels pdecode pencode rest < <("$bench" codec "$work/text.gb18030" "$reps")
echo "GB18030 to the engine's form: $decode MB/s; back: $encode MB/s ($kernels kernels, medians) $rest"
if [ -n "$pdecode" ]; then echo "  with the portable kernels: $pdecode MB/s; back: $pencode MB/s"; fi
