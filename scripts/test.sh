#!/usr/bin/env bash
# Installs what is missing, builds from scratch with clang and the sanitizers, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
rm -rf build/ci
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"
