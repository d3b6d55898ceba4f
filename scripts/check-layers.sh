#!/usr/bin/env bash
# Checks the layering of the program's targets, both in what they link and in what their
# sources include. Fails when
#   - a target links a target that stands after it in the dependency order below, or a library
#     target of the program is missing from that order;
#   - a source file includes a header of the program that belongs to a target standing after
#     the file's own target;
#   - a source file of a logic target (every target before kelvora_widgets) includes a header
#     of Qt Widgets.
# A source belongs to the target whose add_library, add_executable or target_sources names it;
# a header to the target of the source file of the same name, or to the target that names it.
# A file named by no target (a header without a source, a source chosen through a variable)
# belongs to its folder: it may include what the folder's highest target may, and may be
# included by whatever the folder's lowest target may be. Tests, benchmarks and the
# command-line companion stand above everything and are not checked.
#   scripts/check-layers.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# Bottom to top: a target may link, and its sources include, only what stands before it.
order=(
  kelvora_base kelvora_core kelvora_engine kelvora-examples-gen kelvora_backend
  kelvora_sandbox_protocol kelvora_quickjs kelvora_sandbox_worker kelvora-sandbox
  kelvora_data
  kelvora_sandbox_client kelvora_encoding
  kelvora_documents
  kelvora_example_files
  kelvora_guide
  kelvora_engine_thread
  kelvora_lab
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
first_view=${rank[kelvora_widgets]}

# The program's files matching the find tests given, outside the build folders, the tests, the
# benchmarks and the command-line companion.
program_files() {
  find . \( -path './build*' -o -path ./tests -o -path ./bench -o -path ./cli -o -path ./.git \) -prune \
    -o \( "$@" \) -print | sed 's|^\./||' | sort
}
files=$(program_files -name CMakeLists.txt -o -name '*.cmake')
# One line per command: "<file> <command> <arguments...>", comments removed, continuation lines joined.
commands=$(for f in $files; do
  sed 's/#.*//' "$f" | tr '\n' ' ' | sed 's/)/)\n/g' |
    sed -n 's/^[[:space:]]*\(add_library\|add_executable\|target_sources\|target_link_libraries\)[[:space:]]*(\(.*\))/\1 \2/p' |
    sed "s|^|$f |"
done)

status=0

# --- What each target links.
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

# --- What each source includes.
# The sources each target names ("file target rank" lines), and the targets of each folder.
owners=$(while read -r file command target rest; do
  [ -z "${command:-}" ] && continue
  case "$command" in add_library|add_executable|target_sources) ;; *) continue ;; esac
  [[ -n "${rank[$target]+x}" ]] || continue
  dir=$(dirname "$file")
  echo "folder $dir ${rank[$target]}"
  for source in $rest; do
    source=${source//\$\{CMAKE_SOURCE_DIR\}\//}
    source=${source//\$\{CMAKE_CURRENT_SOURCE_DIR\}/$dir}
    [[ "$source" == *'${'* || "$source" != *.* ]] && continue
    [[ "$source" == /* ]] && continue
    [[ -f "$source" ]] || source="$dir/$source"
    [[ -f "$source" ]] && echo "file $source ${rank[$target]}"
  done
done <<< "$commands")

# Qt Widgets' headers by name (QWidget, qwidget.h...), from the installed Qt.
widgets_dir=""
if command -v qtpaths6 >/dev/null 2>&1; then
  widgets_dir="$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null)/QtWidgets"
fi
[ -d "$widgets_dir" ] || widgets_dir=$(ls -d /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets 2>/dev/null | head -1)
if [ -d "$widgets_dir" ]; then
  widget_headers=$(ls "$widgets_dir")
else
  echo "layers: Qt Widgets' headers not found; only <QtWidgets/...> includes are recognised"
  widget_headers=""
fi

sources=$(program_files -name '*.cpp' -o -name '*.h' -o -name '*.c')
# "file:line:text" for every include line.
includes=$(echo "$sources" | xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true)

# Four inputs, in this order: owners, Qt Widgets headers, the program's files, the include lines.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$owners" > "$work/owners"
echo "${widget_headers:-none}" > "$work/widgets"
echo "$sources" > "$work/sources"
echo "$includes" > "$work/includes"
found=$(awk -v first_view="$first_view" -v names="${order[*]}" '
  function folder_of(path,   d) { d = path; sub(/\/[^\/]*$/, "", d); return (d == path) ? "." : d }
  # The lowest and the highest rank of the targets of the file'"'"'s folder or the nearest one above it.
  function folder_ranks(path,   d) {
    for (d = folder_of(path); ; d = folder_of(d)) {
      if (d in low) { LOW = low[d]; HIGH = high[d]; return 1 }
      if (d == ".") return 0
    }
  }
  # The ranks of a file: as the includer (INC) and as the included (BY); empty when outside every target.
  function ranks(path,   stem) {
    if (path in owner) { INC = owner[path]; BY = owner[path]; return 1 }
    stem = path; sub(/\.[^.\/]*$/, "", stem)
    if (stem ".cpp" in owner) { INC = owner[stem ".cpp"]; BY = INC; return 1 }
    if (stem ".c" in owner) { INC = owner[stem ".c"]; BY = INC; return 1 }
    if (!folder_ranks(path)) return 0
    INC = HIGH; BY = LOW; return 1
  }
  BEGIN { n = split(names, name, " ") }
  FNR == 1 { input++ }
  input == 1 && $1 == "folder" {
    if (!($2 in low) || $3 < low[$2]) low[$2] = $3
    if (!($2 in high) || $3 > high[$2]) high[$2] = $3
    next
  }
  input == 1 && $1 == "file" { if (!($2 in owner)) owner[$2] = $3; next }
  input == 2 { widget[$0] = 1; next }
  input == 3 { exists[$0] = 1; next }
  {
    split($0, part, ":"); file = part[1]; line = part[2]
    text = substr($0, length(file) + length(line) + 3)
    if (!ranks(file)) next
    from = INC
    if (match(text, /<[^>]*>/)) {
      header = substr(text, RSTART + 1, RLENGTH - 2)
      if (from < first_view && (header in widget || header ~ /^QtWidgets(\/|$)/))
        printf "%s:%s: %s, of a logic target (%s), includes Qt Widgets (<%s>)\n", file, line, file, name[from + 1], header
      next
    }
    if (!match(text, /"[^"]*"/)) next
    header = substr(text, RSTART + 1, RLENGTH - 2)
    if (!(header in exists)) {
      header = folder_of(file) "/" header
      if (!(header in exists)) next  # generated or from outside the program
    }
    if (!ranks(header)) next
    if (BY > from)
      printf "%s:%s: %s (%s) includes %s, of %s, which stands after it\n", file, line, file, name[from + 1], header, name[BY + 1]
  }
' "$work/owners" "$work/widgets" "$work/sources" "$work/includes")
if [ -n "$found" ]; then
  echo "$found"
  status=1
fi
count=$(echo "$includes" | grep -c . || true)
[ $status -eq 0 ] && echo "layers: ${#order[@]} targets in order, no link upwards; $count includes read, none upwards"
exit $status
