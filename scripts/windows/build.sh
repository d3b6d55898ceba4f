#!/usr/bin/env bash
# Builds Kelvora for Windows x86-64 on Debian and writes, into the build folder:
#   Kelvora-<version>-win64.zip   the portable programs (kelvora.exe, kelvora-sandbox.exe,
#                                 kelvora-cli.exe), the teacher's guide and the licences
#   Kelvora-<version>-setup.exe   the same as a per-user installer
# Qt, QScintilla and GoogleTest for Windows are built once into a cache outside the checkout
# (scripts/windows/build-deps.sh).
#   scripts/windows/build.sh [--tests] [build-dir]
#   --tests   also builds the logic test suites (for make windows-test)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
tests=OFF
build="$here/build-windows"
for arg in "$@"; do
  case "$arg" in
    --tests) tests=ON ;;
    *) build=$(realpath -m "$arg") ;;
  esac
done
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
started=$(date +%s)

prefix=$(JOBS=$jobs "$here/scripts/windows/build-deps.sh" | tail -1)
qt_root=$(dirname "$prefix")
mkdir -p "$build/_deps"

# The interpreter's sources, fetched and checked as for the Linux build; the header-only JSON
# library and the build machine's Qt (for the icon) from Debian.
"$here/scripts/install-deps.sh" "$build" >&2
nlohmann="$build/_deps/nlohmann"
if [ ! -f "$nlohmann/include/nlohmann/json.hpp" ]; then
  rm -rf "$nlohmann" && mkdir -p "$nlohmann/include" "$nlohmann/share/cmake"
  cp -r /usr/include/nlohmann "$nlohmann/include/"
  cp -r /usr/share/cmake/nlohmann_json "$nlohmann/share/cmake/"
fi

# The logo as a Windows icon.
ico="$build/kelvora.ico"
if [ ! -f "$ico" ] || [ "$here/icon.svg" -nt "$ico" ]; then
  cmake -S "$here/packaging/windows/icon" -B "$build/icon-host" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build/icon-host" >/dev/null
  QT_QPA_PLATFORM=offscreen "$build/icon-host/kelvora-make-ico" "$here/icon.svg" "$ico"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix;$nlohmann" -DCMAKE_FIND_ROOT_PATH="$prefix;$nlohmann" \
    -DQT_HOST_PATH="$qt_root/host" -DQT_HOST_PATH_CMAKE_DIR="$qt_root/host/lib/cmake" \
    -DKELVORA_ICO="$ico" -DKELVORA_TESTS=$tests
else
  cmake "$build" -DKELVORA_TESTS=$tests >/dev/null
fi
if [ "$tests" = ON ]; then
  cmake --build "$build" -j "$jobs"
else
  cmake --build "$build" -j "$jobs" --target kelvora kelvora-cli kelvora-sandbox
fi

# Each program must load only the system's own DLLs.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|winmm|ws2_32|uxtheme|dwmapi|version|shlwapi|setupapi|cfgmgr32|bcrypt|crypt32|netapi32|userenv|winspool\.drv|msvcrt|ntdll|rpcrt4|authz|d3d9|d3d11|d3d12|dxgi|dcomp|dwrite|d2d1|wtsapi32|mpr|shcore|api-ms-win-[a-z0-9-]+)\.dll$'
for program in kelvora kelvora-cli kelvora-sandbox; do
  exe="$build/bin/$program.exe"
  foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
            tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
  if [ -n "$foreign" ]; then
    echo "windows: $program.exe loads DLLs that are not the system's: $foreign" >&2
    exit 1
  fi
done

# The portable folder, zipped, and the installer of the same files.
version=$(sed -n 's/^project(Kelvora VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
stage="$build/Kelvora-$version"
rm -rf "$stage" && mkdir -p "$stage"
for program in kelvora kelvora-cli kelvora-sandbox; do
  cp "$build/bin/$program.exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$program.exe"
done
if [ -f "$here/docs/guide-enseignant.md" ]; then
  cp "$here/docs/guide-enseignant.md" "$stage/LISEZMOI.txt"
  # The guide's pictures, where its links point.
  mkdir -p "$stage/captures"
  for picture in $(sed -n 's/.*](\(captures\/[^)]*\.png\)).*/\1/p' "$here/docs/guide-enseignant.md"); do
    cp "$here/docs/$picture" "$stage/captures/"
  done
fi
[ -f "$here/LICENSE" ] && cp "$here/LICENSE" "$stage/LICENSE.txt"
[ -f "$here/THIRD-PARTY.md" ] && cp "$here/THIRD-PARTY.md" "$stage/"
zip_file="$build/Kelvora-$version-win64.zip"
rm -f "$zip_file"
(cd "$build" && zip -q -r -X "$zip_file" "Kelvora-$version")
setup="$build/Kelvora-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" -DICON="$ico" \
  "$here/packaging/windows/installer.nsi" >&2
echo "windows: $(basename "$zip_file") ($(du -h "$zip_file" | cut -f1)), $(basename "$setup") ($(du -h "$setup" | cut -f1)) in $(( $(date +%s) - started )) s"
