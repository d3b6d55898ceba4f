#!/usr/bin/env bash
# same_hash.sh RUNNER [--needs-wine WINE] -- COMMAND...
# Runs the engine's scenario runner as built, then COMMAND... (the same scenarios under other
# conditions), and fails unless both print the same hashes. With --needs-wine, a Wine that
# cannot start a Windows program at all makes the test skipped (exit 77) rather than failed;
# once Wine starts, any difference or failure of the runner fails the test.
set -uo pipefail
runner=$1
shift
wine=""
if [ "${1:-}" = --needs-wine ]; then
  wine=$2
  shift 2
fi
[ "${1:-}" = -- ] && shift

if [ -n "$wine" ]; then
  started=$("$wine" cmd /c echo started 2>/dev/null | tr -d '\r')
  if [ "$started" != started ]; then
    echo "Skipped: Wine ($wine) cannot start a Windows program on this machine."
    exit 77
  fi
fi

if ! expected=$("$runner"); then
  echo "The scenario runner failed."
  exit 1
fi
if ! actual=$("$@" | tr -d '\r'); then
  echo "The scenario runner failed under: $*"
  exit 1
fi
echo "$expected"
if [ "$expected" != "$actual" ]; then
  echo "Different bits under: $*"
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
