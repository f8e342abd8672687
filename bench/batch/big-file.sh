#!/usr/bin/env bash
# zkpattern-batch on one big file, whole processes, against its peers:
#   extract -m -e EXPR FILE               vs  rg -j1 -o EXPR FILE  and  pcre2grep -o -u EXPR FILE
#   replace dates by $3/$2/$1             vs  sed -E 's/([0-9]{4})-([0-9]{2})-([0-9]{2})/\3\/\2\/\1/g'
#   extract (?<=用户)\w+ over CR LF lines     vs  the same over LF lines, and pcre2grep
#   extract .+ over the log as one line     vs  rg -j1 -o
# over a generated mixed Chinese/ASCII UTF-8 log (make-log.py: dates, e-mails, URLs, numbers,
# Chinese words), repetitions interleaved, medians of wall and of processor time, ratios; match
# counts checked against rg, the replaced file against sed's byte for byte. Then the peak memory
# (/usr/bin/time) of extract and replace on bigger files made of copies of the log.
# Every output goes to a file. Environment: MB (default 50), REPS (default 5), SIZES (megabytes
# of the memory files, default "200 1000"), BUILD (build folder), TMPDIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build/bench-batch}
mb=${MB:-50}
reps=${REPS:-5}
sizes=${SIZES:-200 1000}

for tool in rg pcre2grep sed python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-deps.sh --bench)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zkpattern-batch -j2 >/dev/null
zk="$build/app/zkpattern-batch"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/log.txt"
python3 "$here/make-log.py" "$log" "$mb"
echo "log: $(stat -c %s "$log") bytes of UTF-8; $reps repetitions; $(nproc) cores"

names=('\d+' 'date' 'e-mail' 'Chinese' 'URL')
exprs=('\d+' '\d{4}-\d{2}-\d{2}' '[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}' '[\x{4e00}-\x{9fa5}]+'
  'https?://[A-Za-z0-9.-]+(?:/[A-Za-z0-9._~%+&=?#/-]*)?')
sedexpr='s/([0-9]{4})-([0-9]{2})-([0-9]{2})/\3\/\2\/\1/g'

ours_extract() { "$zk" extract -q -m -e "$1" -o "$work/out" "$log"; }
rg_extract() { rg -j1 -o -- "$1" "$log" >"$work/peer.out" || true; }
pcre_extract() { pcre2grep -o -u -- "$1" "$log" >"$work/peer.out" || true; }
ours_replace() { "$zk" replace -q -e '(\d{4})-(\d{2})-(\d{2})' -r '$3/$2/$1' -o "$work/out" "$log"; }
sed_replace() { sed -E "$sedexpr" "$log" >"$work/sed.out"; }

# Wall and processor (user + system) milliseconds of a command and its children.
measure() {
  local TIMEFORMAT='%3R %3U %3S' out
  out=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{printf "%.0f:%.0f", $1 * 1000, ($2 + $3) * 1000}' <<<"$out"
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
wallof() { tr ' ' '\n' <<<"$1" | grep . | cut -d: -f1 | median; }
cpuof() { tr ' ' '\n' <<<"$1" | grep . | cut -d: -f2 | median; }

printf '%-8s %-10s %8s %8s %6s | %8s %8s %6s | %s\n' task peer ours-ms peer-ms ratio ours-cpu peer-cpu ratio goal
row() {  # task peer ours-times peer-times goal
  printf '%-8s %-10s %8s %8s %6s | %8s %8s %6s | %s\n' "$1" "$2" "$(wallof "$3")" "$(wallof "$4")" \
    "$(ratio "$(wallof "$3")" "$(wallof "$4")")" "$(cpuof "$3")" "$(cpuof "$4")" \
    "$(ratio "$(cpuof "$3")" "$(cpuof "$4")")" "$5"
}
for k in "${!exprs[@]}"; do
  e=${exprs[$k]}
  ours_extract "$e"; rg_extract "$e"
  [ "$(wc -l <"$work/out/log.txt")" = "$(wc -l <"$work/peer.out")" ] || echo "MATCH COUNTS DIFFER (${names[$k]})"
  a='' b='' c=''
  for ((r = 0; r < reps; r++)); do
    a+="$(measure ours_extract "$e") "
    b+="$(measure rg_extract "$e") "
    c+="$(measure pcre_extract "$e") "
  done
  row "${names[$k]}" 'rg -j1' "$a" "$b" '<= 1.0'
  row "${names[$k]}" 'pcre2grep' "$a" "$c" '<= 1.0'
done
# A look-behind over the same lines with LF and with CR LF ends, where 1 line in 1,000 has a
# match: the two must take about as long, and about as long as pcre2grep.
python3 - "$log" "$work/sparse-lf.txt" "$work/sparse-crlf.txt" <<'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
lines = [l if i % 1000 == 0 else l.replace("用户", "客户") for i, l in enumerate(lines)]
open(sys.argv[2], "w", encoding="utf-8", newline="").write("\n".join(lines))
open(sys.argv[3], "w", encoding="utf-8", newline="").write("\r\n".join(lines))
PY
behind='(?<=用户)\w+'
ours_on() { "$zk" extract -q -m -e "$1" -o "$work/out" "$2"; }
pcre_on() { pcre2grep -o -u -- "$1" "$2" >"$work/peer.out" || true; }
rg_on() { rg -j1 -o -- "$1" "$2" >"$work/peer.out" || true; }
# pcre2grep's -u is UTF without Unicode classes in some versions: \w must take Chinese too.
pcre_behind="(*UCP)$behind"
ours_on "$behind" "$work/sparse-crlf.txt"; pcre_on "$pcre_behind" "$work/sparse-crlf.txt"
[ "$(wc -l <"$work/out/sparse-crlf.txt")" = "$(wc -l <"$work/peer.out")" ] || echo "MATCH COUNTS DIFFER (look-behind)"
a='' b='' c=''
for ((r = 0; r < reps; r++)); do
  a+="$(measure ours_on "$behind" "$work/sparse-crlf.txt") "
  b+="$(measure ours_on "$behind" "$work/sparse-lf.txt") "
  c+="$(measure pcre_on "$pcre_behind" "$work/sparse-crlf.txt") "
done
row 'behind' 'ours on LF' "$a" "$b" '<= 1.5'
row 'behind' 'pcre2grep' "$a" "$c" '<= 1.5'
# One line as long as the log: a match that grows over every piece.
tr -d '\r\n' <"$log" >"$work/line.txt"
rm -f "$work/sparse-lf.txt" "$work/sparse-crlf.txt"
ours_on '.+' "$work/line.txt"; rg_on '.+' "$work/line.txt"
[ "$(tr -d '\r\n' <"$work/out/line.txt" | md5sum)" = "$(tr -d '\n' <"$work/peer.out" | md5sum)" ] ||
  echo "LONG LINE DIFFERS FROM RG'S"
a='' b=''
for ((r = 0; r < reps; r++)); do
  a+="$(measure ours_on '.+' "$work/line.txt") "
  b+="$(measure rg_on '.+' "$work/line.txt") "
done
row 'line .+' 'rg -j1' "$a" "$b" '<= 2.0'
rm -f "$work/line.txt"

ours_replace; sed_replace
cmp -s "$work/out/log.txt" "$work/sed.out" || echo "REPLACED FILE DIFFERS FROM SED'S"
a='' b=''
for ((r = 0; r < reps; r++)); do
  a+="$(measure ours_replace) "
  b+="$(measure sed_replace) "
done
row 'replace' 'sed -E' "$a" "$b" '<= 0.5'
echo "medians; ratio: ours / peer (below 1 is faster)"

rm -rf "$work/out" "$work/peer.out" "$work/sed.out"
for size in $sizes; do
  big="$work/big.txt"
  need=$(( size * 1000 * 1000 * 2 / 1024 ))
  if [ "$(df -Pk "$work" | awk 'NR==2{print $4}')" -lt "$need" ]; then
    echo "peak memory on $size MB: skipped, not enough room in $work"
    continue
  fi
  : >"$big"
  while [ "$(stat -c %s "$big")" -lt $(( size * 1000 * 1000 )) ]; do cat "$log" >>"$big"; done
  for mode in extract replace; do
    if [ "$mode" = extract ]; then
      args=(extract -q -m -e '\d{4}-\d{2}-\d{2}')
    else
      args=(replace -q -e '(\d{4})-(\d{2})-(\d{2})' -r '$3/$2/$1')
    fi
    /usr/bin/time -f '%M %e' -o "$work/rss" "$zk" "${args[@]}" -o "$work/out" "$big"
    read -r kb seconds <"$work/rss"
    printf 'peak memory, %s on %s bytes: %.1f MB (%s s); goal <= 80 MB\n' "$mode" "$(stat -c %s "$big")" \
      "$(awk -v k="$kb" 'BEGIN{print k/1024}')" "$seconds"
    rm -rf "$work/out"
  done
  rm -f "$big"
done
