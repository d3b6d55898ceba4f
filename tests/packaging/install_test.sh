#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a user, and checks
# what a desktop needs from it: the files in their places, a desktop entry and an AppStream
# description that their validators accept, file types the MIME database takes, and an
# installed program that keeps its data in the per-user folder, never beside itself.
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
id=fr.kelvora.laboratoire

tmp=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }

# The files, each where a desktop looks for it.
for f in bin/kelvora bin/kelvora-cli libexec/kelvora/kelvora-sandbox; do
  [ -x "$prefix/$f" ] || fail "$f is missing or not executable"
done
[ ! -e "$prefix/bin/kelvora-sandbox" ] || fail "the sandbox worker is a helper, not a command in bin/"
share=$prefix/share
for f in "applications/$id.desktop" "metainfo/$id.metainfo.xml" "mime/packages/$id.xml" \
         "icons/hicolor/scalable/apps/$id.svg"; do
  [ -s "$share/$f" ] || fail "share/$f is missing"
done
for size in 16 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a $size x $size PNG"
done

# The validators of the desktop entry and of the AppStream description.
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream description does not name the licence GPL-3.0-or-later"
[ -s "$share/doc/kelvora/THIRD-PARTY.md" ] || fail "share/doc/kelvora/THIRD-PARTY.md is missing"
grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream description does not name version $version"

# The MIME database maps both extensions to the types that the desktop entry opens.
update-mime-database "$share/mime"
entry_types=$(sed -n 's/^MimeType=//p' "$share/applications/$id.desktop")
for pair in kelvora:application/x-kelvora-project kvmodel:application/x-kelvora-model; do
  ext=${pair%%:*} type=${pair#*:}
  grep -q ":$type:\*\.$ext\(:\|$\)" "$share/mime/globs2" || fail "*.$ext is not mapped to $type"
  [[ ";$entry_types" == *";$type;"* ]] || fail "the desktop entry does not open $type"
done

# The installed program, started with a model file: its data folder is the per-user one
# (pointed into the temporary folder), never one beside it, even though bin/ is writable here;
# the model is refused with one line on the error stream.
mkdir -p "$tmp/home" && mkdir -m 700 "$tmp/run"
echo '{}' >"$tmp/reseau.kvmodel"
env QT_QPA_PLATFORM=offscreen HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_RUNTIME_DIR="$tmp/run" "$prefix/bin/kelvora" "$tmp/reseau.kvmodel" 2>"$tmp/stderr" &
pid=$!
for _ in $(seq 1 300); do
  grep -q "reseau.kvmodel" "$tmp/stderr" && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/stderr"; fail "the installed program ended at start"; }
  sleep 0.1
done
grep -q "^Kelvora : « $tmp/reseau.kvmodel » est ignoré : " "$tmp/stderr" ||
  { cat "$tmp/stderr"; fail "no line about the ignored model"; }
[ -d "$tmp/data/$id" ] || fail "the per-user data folder $tmp/data/$id was not chosen"
[ ! -e "$prefix/bin/Kelvora-donnees" ] || fail "the installed program made a data folder beside itself"
echo "installed into $prefix and checked"
