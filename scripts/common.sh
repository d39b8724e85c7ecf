# Sourced by the build and test scripts: installs what the build needs,
# obtains JUCE and configures the build tree.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QUIRO_BUILD_DIR:-$repo_root/build}"
jobs="${QUIRO_JOBS:-$(nproc)}"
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
