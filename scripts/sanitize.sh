#!/usr/bin/env bash
# Builds the modules, the unit tests and the module test bench with a
# sanitizer and runs the unit and host suites in that tree:
#
#   scripts/sanitize.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer (CI runs this)
#   scripts/sanitize.sh tsan     ThreadSanitizer
#
# Each kind has its own tree (build-asan/, build-tsan/; QUIRO_BUILD_DIR moves
# it). No benchmarks. Any sanitizer report fails the run: the test that made
# it exits non-zero, and there is no second try. Extra arguments go to ctest,
# for example `-R ConcurrentHost` for the concurrent host check alone.
# The suppression files in scripts/sanitizers/ list reports from JUCE and the
# system libraries, each with its reason; our own files are never suppressed.
set -euo pipefail

kind="${1:-}"
case "$kind" in
    asan) sanitizers="address;undefined" ;;
    tsan) sanitizers="thread" ;;
    *) echo "usage: $0 asan|tsan [ctest arguments...]" >&2; exit 2 ;;
esac
shift

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export QUIRO_BUILD_DIR="${QUIRO_BUILD_DIR:-$here/../build-$kind}"
export QUIRO_GB_PER_JOB="${QUIRO_GB_PER_JOB:-3}"
source "$here/common.sh"

# These trees carry line tables, which make ccache key on the build directory
# by default; without that, a clone elsewhere (CI's) reuses the same entries.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

supp="$repo_root/scripts/sanitizers"
# Exported before the build: the build runs the test binaries (to list their
# tests) and JUCE's manifest helper (which loads each bundle).
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
# No lock-order (deadlock) detector: every MessageManagerLock taken on the
# message thread stays "held" for it (see tsan.supp), and a host asking for
# all of QuiroEQ's parameter texts goes past its limit of 64 held locks.
export TSAN_OPTIONS="halt_on_error=0:detect_deadlocks=0:suppressions=$supp/tsan.supp:print_suppressions=0"

prepare_build_tree \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUIRO_SANITIZE="$sanitizers" \
    -DQUIRO_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir"

cd "$build_dir"
ctest_cmd=(ctest --output-on-failure -L "unit|host" -j "$jobs" "$@")
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${ctest_cmd[@]}"
else
    "${ctest_cmd[@]}"
fi
