#!/usr/bin/env bash
# Builds everything (modules, unit tests, the module test bench, benchmarks)
# and runs the whole suite through ctest. Editor tests need an X display; without
# one the suite runs under xvfb-run.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare_build_tree
cmake --build "$build_dir"

cd "$build_dir"
# Every editor test runs on an X server of its own, so a failure is real and
# counts the first time.
ctest_cmd=(ctest --output-on-failure -j "$jobs" "$@")
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${ctest_cmd[@]}"
else
    "${ctest_cmd[@]}"
fi
