#!/usr/bin/env bash
# zkpattern-batch against its peers on the same generated files (60 files of about 1 MB of
# mixed Chinese/ASCII text, in UTF-8 and in GB18030), all in one run, repetitions
# interleaved, medians of wall and of processor time:
#   extract \d+ and e-mail expressions    vs  rg -j1 -o, and with -j 2 vs rg -o (its own threads)
#   replace dates (\d{4})-(\d{2})-(\d{2}) by $3/$2/$1  vs  sed -E and sd, file by file into another folder
# rg reads the GB18030 files with -E gb18030. Outputs are checked against the peers' (same
# match counts; replaced files equal to sed's, byte for byte, since an output keeps its
# input's mark as it was). Peak memory of every zkpattern-batch run through /usr/bin/time.
# Environment: REPS (default 5), FILES (default 60), MB (default 1), BUILD (build folder).
# "run.sh big" instead measures one big file against rg, pcre2grep and sed, and the peak
# memory on files of hundreds of megabytes (big-file.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ "${1:-}" = big ] && exec "$here/big-file.sh"
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build/bench-batch}
reps=${REPS:-5}
files=${FILES:-60}
mb=${MB:-1}

for tool in rg sed sd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-deps.sh --bench)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zkpattern-batch zk_batch_bench_files -j2 >/dev/null
zk="$build/app/zkpattern-batch"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/batch/zk_batch_bench_files" "$work/utf8" "$work/gb18030" "$files" "$mb"
largest=$(stat -c %s "$work"/utf8/* | sort -n | tail -1)
echo "$files files: $(du -sb "$work/utf8" | cut -f1) bytes UTF-8, $(du -sb "$work/gb18030" | cut -f1) bytes GB18030;" \
  "largest $largest bytes; $reps repetitions; $(nproc) cores"

email='\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*'
ascii='[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}'  # the same addresses through ASCII classes
date='(\d{4})-(\d{2})-(\d{2})'

# Each task: ours, then the peer; $1 is the form (utf8 or gb18030).
rgenc() { [ "$1" = gb18030 ] && echo "-E gb18030" || echo ""; }
ours_extract() { rm -rf "$work/out"; "$zk" extract -q -j "$3" -e "$2" -o "$work/out" "$work/$1" >/dev/null; }
rg_extract() { # shellcheck disable=SC2046
  rg $(rgenc "$1") $4 -o -- "$2" "$work/$1" >"$work/rg.out" || true; }
ours_replace() { rm -rf "$work/out"; "$zk" replace -q -e "$date" -r '$3/$2/$1' -o "$work/out" "$work/$1" >/dev/null; }
sed_replace() {
  rm -rf "$work/sed"; mkdir "$work/sed"
  for f in "$work/$1"/*; do sed -E 's/([0-9]{4})-([0-9]{2})-([0-9]{2})/\3\/\2\/\1/g' "$f" >"$work/sed/${f##*/}"; done
}
sd_replace() {
  rm -rf "$work/sd"; mkdir "$work/sd"
  for f in "$work/$1"/*; do sd "$date" '$3/$2/$1' <"$f" >"$work/sd/${f##*/}"; done
}

# Wall and processor (user + system) milliseconds of a command and its children.
measure() {
  local TIMEFORMAT='%3R %3U %3S' out
  out=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{printf "%.0f:%.0f", $1 * 1000, ($2 + $3) * 1000}' <<<"$out"
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
peak_kb() { /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null; cat "$work/rss"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }

printf '%-8s %-24s %8s %8s %6s %6s | %8s %8s %6s | %7s\n' form task ours-ms peer-ms ratio goal ours-cpu peer-cpu ratio peak-MB
maxpeak=0
for form in utf8 gb18030; do
  declare -A t=()
  for ((r = 0; r < reps; r++)); do
    t[d1]+="$(measure ours_extract "$form" '\d+' 1) "
    t[d1p]+="$(measure rg_extract "$form" '\d+' 1 -j1) "
    t[e1]+="$(measure ours_extract "$form" "$email" 1) "
    t[e1p]+="$(measure rg_extract "$form" "$email" 1 -j1) "
    t[a1]+="$(measure ours_extract "$form" "$ascii" 1) "
    t[a1p]+="$(measure rg_extract "$form" "$ascii" 1 -j1) "
    t[d2]+="$(measure ours_extract "$form" '\d+' 2) "
    t[d2p]+="$(measure rg_extract "$form" '\d+' 2 '') "
    t[e2]+="$(measure ours_extract "$form" "$email" 2) "
    t[e2p]+="$(measure rg_extract "$form" "$email" 2 '') "
    t[rp]+="$(measure ours_replace "$form") "
    t[rpsed]+="$(measure sed_replace "$form") "
    t[rpsd]+="$(measure sd_replace "$form") "
  done
  m() { tr ' ' '\n' <<<"${t[$1]}" | grep . | cut -d: -f1 | median; }
  c() { tr ' ' '\n' <<<"${t[$1]}" | grep . | cut -d: -f2 | median; }

  # Same results as the peers.
  ours_extract "$form" '\d+' 1; rg_extract "$form" '\d+' 1 -j1
  [ "$(cat "$work"/out/* | wc -l)" = "$(wc -l <"$work/rg.out")" ] || echo "MATCH COUNTS DIFFER ($form, \\d+)"
  ours_extract "$form" "$email" 2; rg_extract "$form" "$email" 2 ''
  [ "$(cat "$work"/out/* | wc -l)" = "$(wc -l <"$work/rg.out")" ] || echo "MATCH COUNTS DIFFER ($form, e-mail)"
  ours_replace "$form"; sed_replace "$form"
  for f in "$work/sed"/*; do
    ours=$(md5sum <"$work/out/${f##*/}")
    [ "$ours" = "$(md5sum <"$f")" ] || { echo "REPLACED FILE DIFFERS: ${f##*/} ($form)"; break; }
  done

  p1=$(peak_kb "$zk" extract -q -e '\d+' -o "$work/out" "$work/$form")
  p2=$(peak_kb "$zk" extract -q -j 2 -e "$email" -o "$work/out" "$work/$form")
  p3=$(peak_kb "$zk" replace -q -e "$date" -r '$3/$2/$1' -o "$work/out" "$work/$form")
  for p in $p1 $p2 $p3; do [ "$p" -gt "$maxpeak" ] && maxpeak=$p; done
  mbof() { awk -v k="$1" 'BEGIN{printf "%.1f", k/1024}'; }
  row() {
    printf '%-8s %-24s %8s %8s %6s %6s | %8s %8s %6s | %7s\n' "$form" "$1" "$(m "$2")" "$(m "$3")" \
      "$(ratio "$(m "$2")" "$(m "$3")")" "$4" "$(c "$2")" "$(c "$3")" "$(ratio "$(c "$2")" "$(c "$3")")" "$5"
  }
  row 'extract \d+ -j1' d1 d1p '<=1.0' "$(mbof "$p1")"
  row 'extract e-mail -j1' e1 e1p '<=1.0' ""
  row 'extract e-mail ASCII -j1' a1 a1p '<=1.0' ""
  row 'extract \d+ -j2' d2 d2p '<=1.0' ""
  row 'extract e-mail -j2' e2 e2p '<=1.0' "$(mbof "$p2")"
  row 'replace dates (sed)' rp rpsed '<=0.5' "$(mbof "$p3")"
  row 'replace dates (sd)' rp rpsd '' ""
  unset t
done
limit=$(( (2 * largest + 50 * 1000 * 1000) / 1024 ))
echo "medians of wall time and of processor time (user + system); ratio: ours / peer (below 1 is faster);"
echo "peer of the -j1 rows: rg -j1 -o; of the -j2 rows: rg -o with its default threads"
echo "peak memory of zkpattern-batch: $(awk -v k="$maxpeak" 'BEGIN{printf "%.1f", k/1024}') MB;" \
  "goal <= twice the largest input + 50 MB = $(awk -v k="$limit" 'BEGIN{printf "%.1f", k/1024}') MB"
