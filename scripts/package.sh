#!/usr/bin/env bash
# Builds the Debian package from a Release build into build-package/ (or
# $VESSIK_PACKAGE_DIR) and prints the package's path. The compiler and linker
# take Debian's hardening flags, as a package built by Debian's tools would.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${VESSIK_PACKAGE_DIR:-build-package}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${VESSIK_PACKAGE_BUILD_TYPE:-Release}" -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DVESSIK_TESTS=OFF -DVESSIK_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/vessik_*.deb
