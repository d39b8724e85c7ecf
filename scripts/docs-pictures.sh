#!/usr/bin/env bash
# Renders every module's editor the way the host bench opens it and keeps the
# pictures in docs/<module>.png, with the README's picture list rebuilt to
# match. With --check nothing is written: the script fails when docs/ or the
# README no longer show what the editors draw now.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

check_only=false
if [ "${1:-}" = "--check" ]; then
    check_only=true
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--check]" >&2
    exit 2
fi

docs_dir="$repo_root/docs"
readme="$repo_root/README.md"
pictures_dir="$build_dir/tests/host/editors"
begin_marker="<!-- editor pictures: written by scripts/docs-pictures.sh -->"
end_marker="<!-- end of editor pictures -->"

prepare_build_tree
cmake --build "$build_dir" --target QuiroHost_tests

# Only this run's pictures count: a module that is no longer built leaves none.
rm -rf "$pictures_dir"
host_cmd=(ctest --test-dir "$build_dir" --output-on-failure -R "^Editors/Editor[.]OpensAtItsSizeAndDraws/")
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${host_cmd[@]}"
else
    "${host_cmd[@]}"
fi

shopt -s nullglob
rendered=("$pictures_dir"/*.png)
if [ ${#rendered[@]} -eq 0 ]; then
    echo "docs-pictures: the host bench wrote no editor picture into $pictures_dir" >&2
    exit 1
fi

# Modules in the order of the README's module table, any others after them.
ordered_modules()
{
    local listed=() name
    while IFS= read -r name; do
        [ -f "$pictures_dir/$name.png" ] && listed+=("$name")
    done < <(sed -n 's/^| \(Quiro[A-Za-z]*\) |.*/\1/p' "$readme")

    for picture in "${rendered[@]}"; do
        name="$(basename "$picture" .png)"
        [[ " ${listed[*]} " == *" $name "* ]] || listed+=("$name")
    done

    printf '%s\n' "${listed[@]}"
}

picture_list()
{
    local name
    echo "$begin_marker"
    while IFS= read -r name; do
        echo
        echo "![$name's editor](docs/$name.png)"
    done < <(ordered_modules)
    echo
    echo "$end_marker"
}

# The README with its picture list replaced (or appended when it has none).
readme_with_pictures()
{
    local list
    list="$(picture_list)"
    if grep -qF "$begin_marker" "$readme"; then
        awk -v begin="$begin_marker" -v end="$end_marker" -v list="$list" '
            $0 == begin { print list; skipping = 1; next }
            $0 == end   { skipping = 0; next }
            ! skipping  { print }' "$readme"
    else
        cat "$readme"
        printf '\n## Editors\n\n%s\n' "$list"
    fi
}

if $check_only; then
    stale=0
    for picture in "${rendered[@]}"; do
        name="$(basename "$picture")"
        if ! cmp -s "$picture" "$docs_dir/$name"; then
            echo "docs-pictures: docs/$name differs from what the editor draws now" >&2
            stale=1
        fi
    done
    for kept in "$docs_dir"/*.png; do
        if [ ! -f "$pictures_dir/$(basename "$kept")" ]; then
            echo "docs-pictures: docs/$(basename "$kept") shows a module the bench no longer opens" >&2
            stale=1
        fi
    done
    if ! diff -q <(readme_with_pictures) "$readme" >/dev/null; then
        echo "docs-pictures: the README's picture list is out of date" >&2
        stale=1
    fi
    [ $stale -eq 0 ] && echo "docs-pictures: docs/ and the README are up to date"
    exit $stale
fi

mkdir -p "$docs_dir"
rm -f "$docs_dir"/*.png
cp "${rendered[@]}" "$docs_dir/"
updated="$(readme_with_pictures)"
printf '%s\n' "$updated" >"$readme"
echo "docs-pictures: wrote ${#rendered[@]} picture(s) to docs/ and updated the README"
