#!/usr/bin/env bash
# Fails when a source outside the workspace's own actions includes workspace_writer.h, the one
# way to write the workspace's members. Views, the app and the entry read the workspace through
# its const accessors and change it by calling the actions; tests and benchmarks may use the
# writer to set a state up.
#   scripts/check-workspace-writes.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

status=0
count=0
while IFS=: read -r file line _; do
  count=$((count + 1))
  case "$file" in
    ./interface/shell/workspace/*|./tests/*|./bench/*) ;;
    *)
      echo "$file:$line: includes workspace_writer.h; change the workspace through its actions instead"
      status=1 ;;
  esac
done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"interface/shell/workspace/workspace_writer\.h"' \
           --exclude-dir=build --exclude-dir='build-*' --exclude-dir=_deps --exclude-dir=.git . || true)
[ $status -eq 0 ] && echo "workspace writes: $count includes of the writer, all in the actions, tests or benchmarks"
exit $status
