#!/usr/bin/env bash
# Obtains JUCE 8.0.6 (with its VST3 SDK 3.7.12) and prints the source directory.
# Order: $QUIRO_JUCE_DIR if set; else Debian's juce 8.0.6+ds-2 source package,
# fetched through a private apt configuration (the system's sources are not
# touched), verified and unpacked into a cache that later runs reuse.
set -euo pipefail

if [ -n "${QUIRO_JUCE_DIR:-}" ]; then
    if [ ! -f "$QUIRO_JUCE_DIR/CMakeLists.txt" ] || [ ! -d "$QUIRO_JUCE_DIR/modules/juce_core" ]; then
        echo "fetch-juce: QUIRO_JUCE_DIR=$QUIRO_JUCE_DIR is not a JUCE source tree" >&2
        exit 1
    fi
    echo "$QUIRO_JUCE_DIR"
    exit 0
fi

cache="${QUIRO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quiro}"
version="8.0.6+ds-2"
dest="$cache/juce-8.0.6"

if [ -f "$dest/.complete" ]; then
    echo "$dest"
    exit 0
fi

orig_sha="4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef"
deb_sha="98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1"

mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^(https?|ftp):/ && $i !~ /security/) { print $i; exit } }' /etc/apt/sources.list)
fi
if [ -z "$mirror" ]; then
    echo "fetch-juce: no Debian mirror found in the apt configuration; set QUIRO_JUCE_DIR" >&2
    exit 1
fi

work="$cache/apt"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$work/sources.list"

apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
          -o "APT::Sandbox::User=root")

verify()
{
    [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]
}

cd "$work/download"
if ! verify juce_8.0.6+ds.orig.tar.xz "$orig_sha" || ! verify juce_8.0.6+ds-2.debian.tar.xz "$deb_sha"; then
    echo "fetch-juce: downloading juce $version source package from $mirror" >&2
    apt-get "${apt_opts[@]}" -qq update >&2
    apt-get "${apt_opts[@]}" -qq source --download-only "juce=$version" >&2
fi
verify juce_8.0.6+ds.orig.tar.xz "$orig_sha" || { echo "fetch-juce: checksum mismatch (orig)" >&2; exit 1; }
verify juce_8.0.6+ds-2.debian.tar.xz "$deb_sha" || { echo "fetch-juce: checksum mismatch (debian)" >&2; exit 1; }

rm -rf "$dest" "$dest.tmp"
dpkg-source --no-check -x juce_8.0.6+ds-2.dsc "$dest.tmp" >&2
mv "$dest.tmp" "$dest"
touch "$dest/.complete"
echo "$dest"
