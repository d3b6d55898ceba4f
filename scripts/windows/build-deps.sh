#!/usr/bin/env bash
# Everything the Windows build of Kelvora needs, built once on this machine:
#  - Debian packages: MinGW-w64 (posix threads), Wine, NSIS and the tools below;
#  - Debian's own sources of Qt (qtbase + qtsvg 6.8.2), QScintilla and GoogleTest, fetched through
#    a private deb-src list (the machine's apt set-up is left untouched);
#  - Qt's host tools (moc, rcc, uic, qmake) built from the same qtbase source, then Qt, Qt Svg,
#    QScintilla and GoogleTest for Windows, static, into a cache folder outside the checkout keyed
#    by the versions of all of these. A second run finds the cache and does nothing.
# Prints the Windows prefix on its last line.
#   scripts/windows/build-deps.sh [--print-prefix]
#   KELVORA_WINDOWS_CACHE  cache root (default ~/.cache/kelvora-windows)
#   JOBS                   parallel jobs for the builds (default: the number of cores, at most 8)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
cache_root=${KELVORA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvora-windows}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
log() { echo "windows-deps: $*" >&2; }

# --- Debian packages -------------------------------------------------------------------------
packages=(
  build-essential cmake ninja-build pkg-config ccache dpkg-dev xz-utils zip unzip
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis
  nlohmann-json3-dev
  xvfb xauth
)
if [ -x "$here/scripts/install-deps.sh" ] && "$here/scripts/install-deps.sh" --help 2>/dev/null | grep -q -- '--windows'; then
  "$here/scripts/install-deps.sh" --windows >&2
else
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -q >&2
    $sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >&2
  fi
fi

# --- Source packages through a private list --------------------------------------------------
apt_dir="$cache_root/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat > "$apt_dir/src.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian trixie main
EOF
A=(-o "Dir::Etc::SourceList=$apt_dir/src.list" -o Dir::Etc::SourceParts=/dev/null
   -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
# The lists are refreshed at most once a day; a cache already built needs none of this.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -1)" ]; then
  apt-get "${A[@]}" update -q >&2 || log "the source lists could not be refreshed; using the ones held"
fi
# Newest version of a source package whose version starts with a given prefix.
pick() {
  apt-cache "${A[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | grep -E "^$2" |
    sort -V | tail -1
}
qt_version=$(pick qt6-base '6\.8\.2\+')
svg_version=$(pick qt6-svg '6\.8\.2-')
qsci_version=$(pick qscintilla2 '2\.13\.')
gtest_version=$(pick googletest '1\.12\.')
# Qt 6.8's UI Automation code (screen readers) needs the interfaces of MinGW-w64 12's headers;
# Debian 12's MinGW-w64 10 lacks them. Only those headers are taken, for the Qt build.
headers_version=$(pick mingw-w64 '12\.')
for v in qt_version svg_version qsci_version gtest_version headers_version; do
  [ -n "${!v}" ] || { log "no source package found for $v in the Debian lists"; exit 1; }
done
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
key="qt-${qt_version}_svg-${svg_version}_qsci-${qsci_version}_gtest-${gtest_version}_uia-${headers_version}_gcc-${gcc_version}"
key=$(echo "$key" | tr '+~:' '...')
root="$cache_root/$key"
prefix="$root/windows"
host="$root/host"
if [ -f "$root/.complete" ]; then
  echo "$prefix"
  exit 0
fi
log "building Qt $qt_version, Qt Svg $svg_version, QScintilla $qsci_version and GoogleTest $gtest_version for Windows into $root"
started=$(date +%s)

src="$root/src"
work="$root/work"
mkdir -p "$src" "$work"
fetch() { # package version -> unpacked directory
  local dir
  dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1)
  if [ -z "$dir" ]; then
    (cd "$src" && apt-get "${A[@]}" source -q "$1=$2" >&2)
    dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1)
  fi
  [ -n "$dir" ] || { log "the sources of $1 $2 could not be unpacked"; exit 1; }
  echo "$dir"
}
qtbase_src=$(fetch qt6-base "$qt_version")
qtsvg_src=$(fetch qt6-svg "$svg_version")
qsci_src=$(fetch qscintilla2 "$qsci_version")
gtest_src=$(fetch googletest "$gtest_version")
uia="$root/uia-headers"
if [ ! -f "$uia/uiautomation.h" ]; then
  (cd "$work" && apt-get "${A[@]}" source --download-only -q "mingw-w64=$headers_version" >&2)
  rm -rf "$uia.part" && mkdir -p "$uia.part"
  tar -xf "$(ls "$work"/mingw-w64_*.orig.tar.* | grep -v '\.asc$' | head -1)" -C "$uia.part" \
    --wildcards '*/mingw-w64-headers/include/uiautomation*.h' --strip-components=3
  rm -f "$work"/mingw-w64_*
  mv "$uia.part" "$uia"
fi

toolchain="$here/cmake/mingw-w64.cmake"
export KELVORA_WINDOWS_PREFIX="$prefix"
# Parts of Qt the program does not use, and bundled copies of its third-party libraries so that
# nothing is looked for on the build machine.
common=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
  -DFEATURE_printsupport=ON -DFEATURE_glib=OFF -DFEATURE_fontconfig=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_libudev=OFF -DFEATURE_openssl=OFF
)

# 1. Host tools of the same version, from the same source.
if [ ! -f "$host/.complete" ]; then
  rm -rf "$work/host"
  cmake -S "$qtbase_src" -B "$work/host" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$host" \
    -DFEATURE_xcb=OFF -DFEATURE_xlib=OFF -DFEATURE_xkbcommon=OFF -DFEATURE_evdev=OFF \
    -DFEATURE_libinput=OFF -DFEATURE_mtdev=OFF -DFEATURE_tslib=OFF -DFEATURE_linuxfb=OFF \
    -DFEATURE_eglfs=OFF -DFEATURE_vnc=OFF -DFEATURE_printsupport=OFF -DFEATURE_sql=OFF >&2
  cmake --build "$work/host" -j "$jobs" >&2
  cmake --install "$work/host" >&2
  touch "$host/.complete"
  rm -rf "$work/host"
fi

# 2. qtbase for Windows, static. GCC 12 for MinGW stops with an internal error on SEH unwinding
# when control-flow or stack-clash protection is on: both are left out.
if [ ! -f "$prefix/.qtbase" ]; then
  rm -rf "$work/qtbase"
  cmake -S "$qtbase_src" -B "$work/qtbase" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH="$host" -DQT_HOST_PATH_CMAKE_DIR="$host/lib/cmake" \
    -DBUILD_SHARED_LIBS=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_intelcet=OFF -DFEATURE_stack_clash_protection=OFF -DFEATURE_stack_protector=OFF \
    -DCMAKE_CXX_FLAGS="-isystem $uia" \
    -DFEATURE_accessibility=ON >&2
  cmake --build "$work/qtbase" -j "$jobs" >&2
  cmake --install "$work/qtbase" >&2
  touch "$prefix/.qtbase"
  rm -rf "$work/qtbase"
fi

# 3. qtsvg against it.
if [ ! -f "$prefix/.qtsvg" ]; then
  rm -rf "$work/qtsvg"
  "$prefix/bin/qt-cmake" -S "$qtsvg_src" -B "$work/qtsvg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >&2
  cmake --build "$work/qtsvg" -j "$jobs" >&2
  cmake --install "$work/qtsvg" >&2
  touch "$prefix/.qtsvg"
  rm -rf "$work/qtsvg"
fi

# 4. QScintilla, static, with qmake of the cross Qt.
if [ ! -f "$prefix/.qscintilla" ]; then
  rm -rf "$work/qsci"
  mkdir -p "$work/qsci"
  # qmake takes the compilers' prefix from the Qt's device file (x86_64-w64-mingw32-g++ is
  # Debian's alternative for the posix compiler, the only one installed).
  grep -q '^CROSS_COMPILE' "$prefix/mkspecs/qdevice.pri" ||
    echo "CROSS_COMPILE = x86_64-w64-mingw32-" >> "$prefix/mkspecs/qdevice.pri"
  (cd "$work/qsci" &&
     "$prefix/bin/qmake" "$qsci_src/src/qscintilla.pro" CONFIG+=staticlib CONFIG+=release \
       CONFIG-=debug_and_release >&2 &&
     make -j "$jobs" >&2)
  lib=$(find "$work/qsci" -name 'libqscintilla2_qt6*.a' | head -1)
  [ -n "$lib" ] || { log "QScintilla built no library"; exit 1; }
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$lib" "$prefix/lib/libqscintilla2_qt6.a"
  rm -rf "$prefix/include/Qsci" && cp -r "$qsci_src/src/Qsci" "$prefix/include/Qsci"
  touch "$prefix/.qscintilla"
  rm -rf "$work/qsci"
fi

# 5. GoogleTest, static.
if [ ! -f "$prefix/.googletest" ]; then
  rm -rf "$work/gtest"
  cmake -S "$gtest_src" -B "$work/gtest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF >&2
  cmake --build "$work/gtest" -j "$jobs" >&2
  cmake --install "$work/gtest" >&2
  touch "$prefix/.googletest"
  rm -rf "$work/gtest"
fi

rm -rf "$work"
touch "$root/.complete"
log "built in $(( $(date +%s) - started )) s"
echo "$prefix"
