#!/usr/bin/env bash
# Builds the Debian package from a Release build into build-package/ (or
# $VESSIK_PACKAGE_DIR) and prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${VESSIK_PACKAGE_DIR:-build-package}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVESSIK_TESTS=OFF -DVESSIK_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/vessik_*.deb
