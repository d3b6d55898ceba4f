#!/usr/bin/env bash
# Fails when a source declares a `thread_local` object whose type may have a destructor. With
# MinGW-w64 a thread's emulated thread-local storage is freed before the C++ thread-local
# destructors of that thread run, so such a destructor reads freed memory and corrupts the heap
# of the Windows build. Allowed: scalars, enums spelled as scalars, pointers and arrays of
# those. Objects that need a destructor use PerThread (interface/shell/core/per_thread.h).
#   scripts/check-thread-local.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

scalar='(bool|char|char8_t|char16_t|char32_t|wchar_t|short|int|long|float|double|unsigned|signed|size_t|std::size_t|ptrdiff_t|std::ptrdiff_t|qsizetype|qint64|quint64|qint32|quint32|u?int(8|16|32|64)_t|std::u?int(8|16|32|64)_t|u?intptr_t|std::u?intptr_t)'
qualifier='(static|const|constexpr|constinit|volatile|inline|extern|thread_local|alignas\([^)]*\))'
status=0
count=0
while IFS=: read -r file line text; do
  count=$((count + 1))
  # The declaration up to its name: drop comments and what follows the declarator.
  decl=$(printf '%s\n' "$text" | sed -e 's|//.*||' -e 's/[=;{(\[].*//')
  type=$(printf '%s\n' "$decl" | sed -E "s/\\b$qualifier\\b//g; s/[[:space:]]+/ /g; s/^ //; s/ $//")
  # A pointer is fine whatever it points to.
  if [[ "$type" == *'*'* ]]; then continue; fi
  # Drop the declared name: what remains must be scalar words only.
  words=$(printf '%s\n' "$type" | sed -E 's/ ?[A-Za-z_][A-Za-z0-9_]*$//')
  ok=yes
  [ -z "$words" ] && ok=no
  for w in $words; do
    [[ "$w" =~ ^$scalar$ ]] || ok=no
  done
  if [ $ok = no ]; then
    echo "$file:$line: thread_local of a type that may have a destructor (use PerThread, a pointer or a scalar): $(echo "$text" | sed 's/^[[:space:]]*//')"
    status=1
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.c' '\bthread_local\b' \
           --exclude-dir=build --exclude-dir='build-*' --exclude-dir=_deps --exclude-dir=.git . |
         grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*)' | grep -v 'per_thread.h:' || true)
[ $status -eq 0 ] && echo "thread_local: $count declarations, none with a destructor"
exit $status
