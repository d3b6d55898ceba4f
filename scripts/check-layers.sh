#!/usr/bin/env bash
# Fails when a target links a target that stands after it in the dependency order below, or
# when a library target of the program is missing from that order. Tests, benchmarks and the
# command-line companion stand above everything and are not checked.
#   scripts/check-layers.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# Bottom to top: a target may link only what stands before it.
order=(
  kelvora_base kelvora_core kelvora_engine kelvora-examples-gen kelvora_backend
  kelvora_sandbox_protocol kelvora_quickjs kelvora_sandbox_worker kelvora-sandbox
  kelvora_data
  kelvora_sandbox_client kelvora_encoding
  kelvora_documents
  kelvora_example_files
  kelvora_guide
  kelvora_engine_thread
  kelvora_workspace
  kelvora_widgets
  kelvora_data_views kelvora_encoding_views kelvora_lab_views kelvora_documents_views kelvora_guide_views
  kelvora_shell_views
  kelvora_app
  kelvora_entry kelvora
  kelvora-icon-render kelvora-make-ico
)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

files=$(find . -path ./build -prune -o -path ./tests -prune -o -path ./bench -prune -o -path ./cli -prune \
          -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print | sort)
# One line per command: "<command> <arguments...>", comments removed, continuation lines joined.
commands=$(for f in $files; do
  sed 's/#.*//' "$f" | tr '\n' ' ' | sed 's/)/)\n/g' |
    sed -n 's/^[[:space:]]*\(add_library\|add_executable\|target_link_libraries\)[[:space:]]*(\(.*\))/\1 \2/p' |
    sed "s|^|$f |"
done)

status=0
while read -r file command target rest; do
  [ -z "${command:-}" ] && continue
  case "$command" in
    add_library|add_executable)
      [[ "$target" == kelvora* ]] || continue
      if [[ -z "${rank[$target]+x}" ]]; then
        echo "$file: target $target is not placed in the dependency order of scripts/check-layers.sh"
        status=1
      fi ;;
    target_link_libraries)
      [[ -z "${rank[$target]+x}" ]] && continue
      for dep in $rest; do
        [[ "$dep" == kelvora* ]] || continue
        if [[ -z "${rank[$dep]+x}" ]]; then
          echo "$file: $target links $dep, which is not placed in the dependency order"
          status=1
        elif (( ${rank[$dep]} >= ${rank[$target]} )); then
          echo "$file: $target links $dep, which stands after it (or is itself)"
          status=1
        fi
      done ;;
  esac
done <<< "$commands"
[ $status -eq 0 ] && echo "layers: ${#order[@]} targets in order, no link upwards"
exit $status
