# Sourced by the build and test scripts: installs what the build needs,
# obtains JUCE and configures the build tree.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QUIRO_BUILD_DIR:-$repo_root/build}"
# By default one job per core, but no more than the memory holds: a JUCE
# module compiled with sanitizers takes about 3 GB, and an out-of-memory kill
# fails the build.
default_jobs()
{
    local cores mem_gb by_memory
    cores="$(nproc)"
    mem_gb="$(awk '/^MemTotal:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo 0)"
    by_memory=$(( mem_gb / ${QUIRO_GB_PER_JOB:-2} ))
    [ "$by_memory" -lt 1 ] && by_memory=1
    [ "$mem_gb" -gt 0 ] && [ "$by_memory" -lt "$cores" ] && cores="$by_memory"
    echo "$cores"
}
jobs="${QUIRO_JOBS:-$(default_jobs)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
# Paths inside the checkout become relative for ccache, so another clone of
# the repository (CI's, for one) reuses the same cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$repo_root}"

prepare_build_tree()
{
    "$repo_root/scripts/install-deps.sh"
    local juce_dir
    juce_dir="$("$repo_root/scripts/fetch-juce.sh")"
    cmake -S "$repo_root" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DQUIRO_JUCE_DIR="$juce_dir" \
        "$@"
}
