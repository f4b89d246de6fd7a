#!/usr/bin/env bash
# Times the bridge's reading tools beside well-known command-line tools doing
# the same work on the same tree, and prints the ratios (bridge / tool; below
# 1 means the bridge is faster). Wall time is noisy on a busy machine, so CPU
# time (user + system) is shown as well. Each figure is the median of RUNS.
#
#   bench/compare_reading.sh [TREE] [SMALL_FOLDER] [RUNS]
#
# Defaults: TREE=/usr/include, SMALL_FOLDER=/usr/include/boost/asio/ip, RUNS=5.
# Needs build/havrel_bench (./scripts/build build) and the comparison tools,
# which only this script uses:
#   sudo apt-get install ripgrep fd-find universal-ctags
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-/usr/include}"
small="${2:-/usr/include/boost/asio/ip}"
runs="${3:-5}"
bench="${HAVREL_BENCH_BINARY:-$root/build/havrel_bench}"
query="zqxjv_nomatch_kw"
excluded=(.git node_modules dist build .next .cache coverage vendor)

for tool in rg fdfind ctags; do
  command -v "$tool" >/dev/null || { echo "missing $tool: sudo apt-get install ripgrep fd-find universal-ctags" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "missing $bench: run ./scripts/build build" >&2; exit 1; }
tags="$(mktemp)"
trap 'rm -f "$tags"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Prints "wall_ms cpu_ms" of a command: the medians over $runs runs after one
# warm-up run that fills the page cache.
time_command() {
  "$@" >/dev/null 2>&1 || true
  local walls=() cpus=() i
  for ((i = 0; i < runs; i++)); do
    local out
    out=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1 || true; } 2>&1 )
    read -r real user sys <<<"$out"
    walls+=("$(awk -v r="$real" 'BEGIN { print r * 1000 }')")
    cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print (u + s) * 1000 }')")
  done
  echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)"
}

# Prints "wall_ms cpu_ms" of one in-process benchmark (median of $runs).
time_bridge() {
  HAVREL_BENCH_TREE="$tree" HAVREL_BENCH_SMALL="$small" "$bench" --benchmark_filter="^$1/" \
    --benchmark_repetitions="$runs" --benchmark_min_time=0.01 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ { print $3, $4 }'
}

rg_globs=()
fd_excludes=()
for name in "${excluded[@]}"; do
  rg_globs+=(-g "!$name")
  fd_excludes+=(-E "$name")
done

printf '%-34s %22s %22s %16s\n' "work" "bridge wall/cpu ms" "tool wall/cpu ms" "ratio wall/cpu"
compare() {
  local label="$1" benchmark="$2"
  shift 2
  read -r bw bc <<<"$(time_bridge "$benchmark")"
  read -r tw tc <<<"$(time_command "$@")"
  printf '%-34s %10.1f /%10.1f %10.1f /%10.1f %7.2f /%7.2f\n' "$label" "$bw" "$bc" "$tw" "$tc" \
    "$(awk -v a="$bw" -v b="$tw" 'BEGIN { print a / b }')" "$(awk -v a="$bc" -v b="$tc" 'BEGIN { print a / b }')"
}

echo "tree: $tree ($(find "$tree" -type f | wc -l) files), small folder: $small, runs: $runs"
compare "content search vs rg" BM_ContentSearchNoMatch \
  rg -j1 -uuu --no-ignore -F -i --max-filesize 1M "${rg_globs[@]}" "$query" "$tree"
compare "case-sensitive content vs rg" BM_ContentSearchCaseSensitiveNoMatch \
  rg -j1 -uuu --no-ignore -F --max-filesize 1M "${rg_globs[@]}" "$query" "$tree"
compare "regex content vs rg" BM_ContentSearchRegexNoMatch \
  rg -j1 -uuu --no-ignore -i --max-filesize 1M "${rg_globs[@]}" "zqxjv_[0-9]+_kw" "$tree"
compare "name search vs fdfind" BM_NameSearchNoMatch \
  fdfind -j1 -u "${fd_excludes[@]}" "$query" "$tree"
compare "outline, capped, vs ctags -R tree" BM_OutlineTreeCapped \
  ctags -R -o "$tags" "$tree"
compare "outline, small folder, vs ctags -R" BM_OutlineSmallFolder \
  ctags -R -o "$tags" "$small"
