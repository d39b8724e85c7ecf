#!/usr/bin/env bash
# Installs the build's packages, obtains JUCE 8.0.6, builds every module
# (Release) and installs the .vst3 bundles into $VST3_INSTALL_DIR (default ~/.vst3).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_dir="${VST3_INSTALL_DIR:-$HOME/.vst3}"

prepare_build_tree
cmake --build "$build_dir" --target quiro_plugins

mkdir -p "$install_dir"
for bundle in "$build_dir"/plugins/*/*_artefacts/Release/VST3/*.vst3; do
    [ -d "$bundle" ] || continue
    rm -rf "$install_dir/$(basename "$bundle")"
    cp -R "$bundle" "$install_dir/"
    echo "installed $install_dir/$(basename "$bundle")"
done
