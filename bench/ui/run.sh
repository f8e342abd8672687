#!/usr/bin/env bash
# The window's own figures: extraction of a million matches, the replacement
# pipeline against perl and sed on the same text, and the copy of a million rows.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh --bench
BUILD=${BUILD:-build/bench}
REPS=${REPS:-5}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target zk_bench_extraction zk_bench_replacement zk_bench_startup >/dev/null
export QT_QPA_PLATFORM=offscreen
"$BUILD/bench/ui/zk_bench_extraction" "$REPS" 2>/dev/null
"$BUILD/bench/ui/zk_bench_startup" "$REPS" 2>/dev/null
sample=$(mktemp /tmp/zk-replace-XXXXXX.txt)
trap 'rm -f "$sample" "$sample".*' EXIT
"$BUILD/bench/ui/zk_bench_replacement" "$sample" "$REPS" 2>/dev/null
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
perl_ms=$(for _ in $(seq "$REPS"); do timeit perl -pe 's/(\d{4})-(\d{2})-(\d{2})/$3\/$2\/$1/g; s/[ \t]+$//; s/foo/bar/g' "$sample"; done | median)
sed_ms=$(for _ in $(seq "$REPS"); do timeit sed -E 's/([0-9]{4})-([0-9]{2})-([0-9]{2})/\3\/\2\/\1/g; s/[ \t]+$//; s/foo/bar/g' "$sample"; done | median)
perl -pe 's/(\d{4})-(\d{2})-(\d{2})/$3\/$2\/$1/g; s/[ \t]+$//; s/foo/bar/g' "$sample" > "$sample.perl"
if cmp -s "$sample.perl" "$sample.zk"; then same="same output"; else same="OUTPUT DIFFERS"; fi
echo "perl -pe, same three substitutions: median ${perl_ms} ms ($same as ZKPattern)"
echo "sed -E, same three substitutions: median ${sed_ms} ms"
