#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and runs
# them side by side, each on one core, with inputs up to 1 MiB; then prints, for each, the
# inputs run and the crashes, out-of-memory and time-outs found (their inputs are kept in the
# output folder). Never part of CI: `make test` only runs each target on its seeds.
#   scripts/fuzz.sh [--seconds N] [--jobs N] [--only TARGET] [build-dir]
# Defaults: 900 s per target, 4 targets at once, build-fuzz. clang is installed from Debian's
# packages when missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=900
jobs=4
only=""
build="$here/build-fuzz"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --only) only=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
targets=(fuzz_sandbox_protocol fuzz_json_parity fuzz_parse_data_file fuzz_reader_parity fuzz_read_documents)
[ -n "$only" ] && targets=("$only")

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
  $sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 clang
fi
"$here/scripts/install-deps.sh" "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

out="$build/fuzz-runs"
mkdir -p "$out"
seedsOf() {
  case "$1" in
    fuzz_sandbox_protocol) echo "$here/tests/sandbox/fuzz_seeds" ;;
    fuzz_json_parity | fuzz_parse_data_file | fuzz_reader_parity) echo "$here/tests/data/fuzz_seeds" ;;
    fuzz_read_documents)
      "$build/bin/fuzz_read_documents" --write-seeds "$out/fuzz_read_documents-seeds" >/dev/null
      echo "$out/fuzz_read_documents-seeds" ;;
  esac
}

# Inputs that mutations alone reach slowly: 1 MiB of nesting and of one long number, after
# each selector byte the targets use.
bigSeeds() {
  local folder=$1
  mkdir -p "$folder"
  for selector in 0 1 2 3 4; do
    for unit in '[' '{"a":' '1'; do
      local name="$folder/big-$selector-$(printf '%s' "$unit" | od -An -tx1 | tr -d ' \n')"
      [ -f "$name" ] && continue
      { printf "\\$(printf '%03o' "$selector")"
        yes "$unit" | tr -d '\n' | head -c $((1048576 - 1)); } >"$name" || true
    done
  done
}

running=0
for t in "${targets[@]}"; do
  mkdir -p "$out/$t/corpus" "$out/$t/found"
  seeds=$(seedsOf "$t")
  bigSeeds "$out/$t/corpus"
  # One child at a time (one core); a crash, an out-of-memory or a time-out is kept and the run
  # goes on until its time is up.
  (cd "$out/$t" && "$build/bin/$t" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
     -max_len=1048576 -rss_limit_mb=2048 -timeout=60 -max_total_time="$seconds" \
     -artifact_prefix="$out/$t/found/" -print_final_stats=1 corpus "$seeds" >"$out/$t/log" 2>&1) &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

for t in "${targets[@]}"; do
  log="$out/$t/log"
  # Fork mode's last progress line: "#N: cov: … exec/s: … oom/timeout/crash: O/T/C time: …".
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  runs=$(sed -nE 's/^#([0-9]+): .*/\1/p' <<<"$last")
  faults=$(sed -nE 's#.*oom/timeout/crash: ([0-9]+/[0-9]+/[0-9]+).*#\1#p' <<<"$last")
  echo "$t: ${runs:-?} inputs run, out-of-memory/time-out/crash ${faults:-?}, kept: $(ls "$out/$t/found" | wc -l)"
done
