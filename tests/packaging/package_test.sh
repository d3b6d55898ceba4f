#!/usr/bin/env bash
# Builds the Debian package as `make package` does, into a temporary folder, and checks that its
# dependencies were computed from the programs (dpkg-shlibdeps) and that it installs the
# programs, the worker and the desktop files under /usr.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" || { cat "$tmp/cpack.log"; fail "cpack"; }
deb=$(ls "$tmp"/kelvora_"$version"_*.deb) || fail "no kelvora_${version}_*.deb"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# Libraries only the linker knows of: present only if dpkg-shlibdeps read the programs.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
  [[ ", $depends," == *", $lib ("* ]] || fail "$lib is not among the computed dependencies"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in usr/bin/kelvora usr/bin/kelvora-cli usr/libexec/kelvora/kelvora-sandbox \
         usr/share/applications/fr.kelvora.laboratoire.desktop \
         usr/share/metainfo/fr.kelvora.laboratoire.metainfo.xml \
         usr/share/mime/packages/fr.kelvora.laboratoire.xml \
         usr/share/icons/hicolor/scalable/apps/fr.kelvora.laboratoire.svg \
         usr/share/icons/hicolor/48x48/apps/fr.kelvora.laboratoire.png \
         usr/share/doc/kelvora/copyright usr/share/doc/kelvora/THIRD-PARTY.md; do
  grep -qx "./$f" <<<"$contents" || fail "$f is not in the package"
done
# The licence, in the words Debian's tools read.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kelvora/copyright >"$tmp/copyright"
grep -qx 'License: GPL-3.0-or-later' "$tmp/copyright" || fail "the copyright file does not name GPL-3.0-or-later"
echo "$(basename "$deb") checked"
