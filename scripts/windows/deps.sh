#!/usr/bin/env bash
# Builds the Windows (x86-64, static) libraries Tolvane uses from Debian's source packages:
# Dear ImGui 1.86 with its GLFW and OpenGL 3 back-ends, GLFW, zlib, libzip, pugixml, libxml2
# (the reader; no network, iconv, ICU, lzma or Python), libxlsxwriter, libdvbpsi (tests)
# and GoogleTest from /usr/src/googletest.
#
#   bash scripts/windows/deps.sh <cache folder>
#
# The result goes to <cache folder>/prefix and is built once: a complete cache is kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
cache=${1:?cache folder}
jobs=${TOLVANE_JOBS:-$(nproc)}
recipe=4  # raise when the libraries or their options change
prefix=$cache/prefix
stamp=$cache/complete-$recipe
[ -f "$stamp" ] && exit 0

rm -rf "$cache"
mkdir -p "$cache/src" "$cache/build" "$prefix/lib/pkgconfig" "$prefix/include"
toolchain=$top/cmake/mingw-w64-x86_64.cmake
export TOLVANE_WINDOWS_DEPS=$prefix

bash "$here/enable-deb-src.sh"

# Fetches and unpacks a Debian source package into $cache/src; prints the folder.
fetch() {
  local package=$1 wanted=${2:-}
  local versions version
  mapfile -t versions < <(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r)
  for version in "${versions[@]}"; do
    [ -n "$wanted" ] && [[ $version != $wanted* ]] && continue
    # A version the archive lists but does not hold any more falls through to the next.
    if (cd "$cache/src" && apt-get source -q "$package=$version" >/dev/null 2>&1); then
      find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" -o -maxdepth 1 -type d \
        -name "${package%3}-*" | head -1
      return 0
    fi
  done
  echo "Cannot fetch the Debian source package $package $wanted" >&2
  return 1
}

cmake_lib() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$cache/build/$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$cache/build/$name.log" 2>&1 ||
    { tail -40 "$cache/build/$name.log" >&2; return 1; }
  cmake --build "$cache/build/$name" -j"$jobs" --target install >>"$cache/build/$name.log" 2>&1 ||
    { tail -40 "$cache/build/$name.log" >&2; return 1; }
}

echo "Building the Windows libraries into $prefix"

# zlib: the static library only (Debian's source leaves out the DLL's resource file).
src=$(fetch zlib)
cmake -S "$src" -B "$cache/build/zlib" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release >"$cache/build/zlib.log" 2>&1
cmake --build "$cache/build/zlib" -j"$jobs" --target zlibstatic >>"$cache/build/zlib.log" 2>&1 ||
  { tail -40 "$cache/build/zlib.log" >&2; exit 1; }
cp "$cache/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
cp "$src/zlib.h" "$cache/build/zlib/zconf.h" "$prefix/include/"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
PC
zlib_args=(-DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include")

src=$(fetch libzip)
cmake_lib libzip "$src" "${zlib_args[@]}" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
cat >"$prefix/lib/pkgconfig/libzip.pc" <<PC
prefix=$prefix
Name: libzip
Description: library for handling zip archives
Version: 1.7.3
Libs: -L\${prefix}/lib -lzip -lz -lbcrypt -ladvapi32
Cflags: -I\${prefix}/include -DZIP_STATIC
PC

src=$(fetch pugixml)
cmake_lib pugixml "$src" -DPUGIXML_BUILD_TESTS=OFF
cat >"$prefix/lib/pkgconfig/pugixml.pc" <<PC
prefix=$prefix
Name: pugixml
Description: Light-weight, simple and fast XML parser for C++ with XPath support
Version: 1.13
Libs: -L\${prefix}/lib -lpugixml
Cflags: -I\${prefix}/include
PC

src=$(fetch libxml2)
xml_off=()
for feature in C14N CATALOG DEBUG DOCB FTP HTML HTTP ICONV ICU LEGACY LZMA MODULES PROGRAMS \
  PYTHON SCHEMAS SCHEMATRON TESTS XINCLUDE XPTR ZLIB; do
  xml_off+=("-DLIBXML2_WITH_$feature=OFF")
done
cmake_lib libxml2 "$src" "${xml_off[@]}" -DLIBXML2_WITH_READER=ON -DLIBXML2_WITH_ISO8859X=ON
cat >"$prefix/lib/pkgconfig/libxml-2.0.pc" <<PC
prefix=$prefix
Name: libXML
Description: libXML library version2.
Version: 2.9.14
Libs: -L\${prefix}/lib -lxml2 -lws2_32
Cflags: -I\${prefix}/include/libxml2 -DLIBXML_STATIC
PC

src=$(fetch libxlsxwriter)
cmake_lib libxlsxwriter "$src" "${zlib_args[@]}" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF
cat >"$prefix/lib/pkgconfig/xlsxwriter.pc" <<PC
prefix=$prefix
Name: libxlsxwriter
Description: A C library for creating Excel XLSX files
Version: 1.1.4
Libs: -L\${prefix}/lib -lxlsxwriter -lz
Cflags: -I\${prefix}/include
PC

src=$(fetch glfw3)
cmake_lib glfw "$src" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF \
  -DGLFW_INSTALL=ON
cat >"$prefix/lib/pkgconfig/glfw3.pc" <<PC
prefix=$prefix
Name: GLFW
Description: A multi-platform library for OpenGL, window and input
Version: 3.3.8
Libs: -L\${prefix}/lib -lglfw3 -lgdi32
Cflags: -I\${prefix}/include
PC

# Dear ImGui: the core with the GLFW and OpenGL 3 back-ends in one library, as Debian's.
src=$(fetch imgui 1.86)
mkdir -p "$cache/build/imgui"
cat >"$cache/build/imgui/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.22)
project(imgui CXX)
set(S "$src")
add_library(imgui STATIC \${S}/imgui.cpp \${S}/imgui_draw.cpp \${S}/imgui_tables.cpp
  \${S}/imgui_widgets.cpp \${S}/imgui_demo.cpp
  \${S}/backends/imgui_impl_glfw.cpp \${S}/backends/imgui_impl_opengl3.cpp)
target_include_directories(imgui PRIVATE \${S} "$prefix/include")
install(TARGETS imgui ARCHIVE DESTINATION lib)
install(FILES \${S}/imgui.h \${S}/imconfig.h \${S}/imgui_internal.h \${S}/imstb_rectpack.h
  \${S}/imstb_textedit.h \${S}/imstb_truetype.h DESTINATION include/imgui)
install(FILES \${S}/backends/imgui_impl_glfw.h \${S}/backends/imgui_impl_opengl3.h
  \${S}/backends/imgui_impl_opengl3_loader.h DESTINATION include/imgui/backends)
CM
cmake_lib imgui "$cache/build/imgui"
cat >"$prefix/lib/pkgconfig/imgui.pc" <<PC
prefix=$prefix
Name: imgui
Description: Bloat-free Immediate Mode Graphical User interface for C++
Version: 1.86
Libs: -L\${prefix}/lib -limgui -lglfw3 -lopengl32 -lgdi32 -limm32
Cflags: -I\${prefix}/include/imgui
PC

# libdvbpsi (tests decode our tables with it): its sources, without autotools.
src=$(fetch libdvbpsi)
mkdir -p "$cache/build/dvbpsi-src"
: >"$cache/build/dvbpsi-src/config.h"
cat >"$cache/build/dvbpsi-src/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.22)
project(dvbpsi C)
set(S "$src/src")
file(GLOB _c \${S}/*.c \${S}/tables/*.c \${S}/descriptors/*.c)
add_library(dvbpsi STATIC \${_c})
target_compile_definitions(dvbpsi PRIVATE HAVE_STDINT_H HAVE_INTTYPES_H)
target_include_directories(dvbpsi PRIVATE "$cache/build/dvbpsi-src" \${S})
install(TARGETS dvbpsi ARCHIVE DESTINATION lib)
install(DIRECTORY \${S}/ DESTINATION include/dvbpsi FILES_MATCHING PATTERN "*.h"
  PATTERN "*_private.h" EXCLUDE)
CM
cmake_lib dvbpsi "$cache/build/dvbpsi-src"
# The headers include each other by their bare names; Debian installs them flat.
find "$prefix/include/dvbpsi" -mindepth 2 -name '*.h' -exec mv -t "$prefix/include/dvbpsi" {} +
cat >"$prefix/lib/pkgconfig/libdvbpsi.pc" <<PC
prefix=$prefix
Name: libdvbpsi
Description: MPEG Transport Stream PSI and DVB SI decoding
Version: 1.3.3
Libs: -L\${prefix}/lib -ldvbpsi
Cflags: -I\${prefix}/include
PC

# GoogleTest from Debian's googletest package (its sources in /usr/src/googletest).
cmake_lib googletest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON \
  -DINSTALL_GTEST=ON

rm -rf "$cache/src" "$cache/build"
touch "$stamp"
