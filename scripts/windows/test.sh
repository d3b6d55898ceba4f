#!/usr/bin/env bash
# The Windows build's tests, on this Debian machine:
#  1. the logic test suites, cross-built, run under Wine;
#  2. kelvora-cli.exe train on every shipped example, under Wine, with the same bytes on its
#     standard output as the Linux build's kelvora-cli;
#  3. kelvora.exe started under Wine in a virtual display: its window must come up.
#   scripts/windows/test.sh [windows-build-dir] [linux-build-dir]
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build-windows}")
linux=$(realpath -m "${2:-$here/build}")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
log() { echo "windows-test: $*" >&2; }

missing=()
for p in xvfb xauth x11-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >&2
fi

JOBS=$jobs "$here/scripts/windows/build.sh" --tests "$build"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "creating the Wine prefix"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  "$wineserver" -w 2>/dev/null || true
fi
work=$(mktemp -d)
# A virtual display for every Wine run: Wine's desktop, started by the first of them, draws on
# the display it found then.
Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp 4>"$work/display" 2>/dev/null &
xvfb=$!
display=""
for _ in $(seq 1 50); do
  display=$(tr -dc '0-9' < "$work/display")
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] && export DISPLAY=":$display"
trap 'rm -rf "$work"; "$wineserver" -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT

# One Wine server for all the runs, and Wine's own services started now with nothing of ours as
# their standard streams: started by a test, they would hold its output open and ctest would
# wait for them.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot </dev/null >/dev/null 2>&1 || true
status=0

# 1. The logic suites.
log "logic suites under Wine"
# Now and then Wine ends a test's process at once, before the program has run (no output at all,
# 0.00 s, one case of 420 in one run of several): the failed cases run once more, alone, and the
# ones that pass then are named; a case that fails twice fails the check.
if ! (cd "$build" && ctest -j "$jobs" --timeout 600 --output-on-failure); then
  failed=$(cut -d: -f2 "$build/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
  if (cd "$build" && ctest --rerun-failed --timeout 600 --output-on-failure); then
    log "passed when run again alone under Wine: $failed"
  else
    log "some logic suites failed under Wine"
    status=1
  fi
fi

# 2. Every example trained on both systems.
cli_linux="$linux/bin/kelvora-cli"
cli_windows="$build/bin/kelvora-cli.exe"
same=0
total=0
for id in $("$cli_linux" examples); do
  # An example whose data the teacher prepares (not shipped) has no project to train.
  if ! "$cli_linux" example "$id" > "$work/$id.kelvora" 2>/dev/null; then
    log "example $id: no shipped project, left out"
    continue
  fi
  total=$((total + 1))
  "$cli_linux" train "$work/$id.kelvora" > "$work/$id.linux" 2>&1 || true
  "$wine" "$cli_windows" train "$work/$id.kelvora" > "$work/$id.windows" 2>"$work/$id.err" || true
  if cmp -s "$work/$id.linux" "$work/$id.windows"; then
    same=$((same + 1))
  else
    log "example $id: the Windows build printed other bytes ($(wc -c < "$work/$id.windows") against $(wc -c < "$work/$id.linux")): $(head -c 300 "$work/$id.err")"
    status=1
  fi
done
log "examples trained with the same bytes: $same of $total"

# Threads' storage torn down on a single core: logements ten times, pinned to one processor.
if [ -f "$work/logements.kelvora" ]; then
  pinned=0
  for _ in $(seq 1 10); do
    if taskset -c 0 "$wine" "$cli_windows" train "$work/logements.kelvora" > "$work/pinned.out" 2>/dev/null &&
       cmp -s "$work/pinned.out" "$work/logements.linux"; then
      pinned=$((pinned + 1))
    fi
  done
  log "logements on one core: $pinned of 10 runs with the Linux bytes"
  [ "$pinned" -eq 10 ] || status=1
fi

# 3. The window, in a virtual display.
if [ -z "$display" ]; then
  log "Xvfb did not start"
  status=1
else
  data=$(mktemp -d)
  cp "$build/bin/kelvora.exe" "$build/bin/kelvora-sandbox.exe" "$data/"
  "$wine" "$data/kelvora.exe" >/dev/null 2>&1 &
  app=$!
  up=no
  for _ in $(seq 1 60); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Kelvora'; then up=yes; break; fi
    sleep 1
  done
  if [ "$up" = yes ] && kill -0 "$app" 2>/dev/null; then
    log "the window came up under Wine"
  else
    log "the window did not come up under Wine"
    status=1
  fi
  kill "$app" 2>/dev/null || true
  rm -rf "$data"
fi

# 4. The installer, silent, for this user only; then its silent removal (run in place, so that
# it ends before the check).
version=$(sed -n 's/^project(Kelvora VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
"$wine" "$build/Kelvora-$version-setup.exe" /S </dev/null >/dev/null 2>&1 || true
installed=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/Kelvora/kelvora.exe' 2>/dev/null | head -1)
if [ -n "$installed" ] && [ -f "$(dirname "$installed")/kelvora-sandbox.exe" ] &&
   [ -f "$(dirname "$installed")/desinstaller.exe" ]; then
  folder=$(dirname "$installed")
  windows_folder=$("$wine" winepath -w "$folder" 2>/dev/null | tr -d '\r')
  "$wine" "$folder/desinstaller.exe" /S "_?=$windows_folder" </dev/null >/dev/null 2>&1 || true
  if [ -f "$folder/kelvora.exe" ]; then
    log "the uninstaller left the programs in place"
    status=1
  else
    log "the installer installed silently into %LOCALAPPDATA%\\Programs\\Kelvora and its uninstaller removed it"
  fi
else
  log "the silent installation put no programs in %LOCALAPPDATA%\\Programs\\Kelvora"
  status=1
fi
exit $status
