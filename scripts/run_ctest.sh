#!/usr/bin/env bash
# Runs one build's tests (called inside the private network namespace).
#
#   scripts/run_ctest.sh BUILD_DIR JOBS
set -euo pipefail
ctest --test-dir "$1" -j "$2" --output-on-failure --timeout 120
