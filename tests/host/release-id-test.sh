#!/usr/bin/env bash
# What cmake/QxReleaseId.cmake writes (qxhost --version, the archives' VERSION) for a clean
# checkout, one with a change not committed, one with only an untracked file, and a tree
# outside git; and that an unchanged answer leaves its files untouched, so nothing rebuilds.
#
#   release-id-test.sh <cmake> <QxReleaseId.cmake>
set -euo pipefail
cmake=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

id_of() { # <source folder>: runs the script and prints the line it wrote, after checking the header
    "$cmake" -DSOURCE_DIR="$1" -DOUTPUT_DIR="$work/out" -P "$script"
    local line
    line=$(cat "$work/out/build-id.txt")
    grep -qF "kBuildId = \"$line\";" "$work/out/BuildId.h" || {
        echo "BuildId.h does not hold \"$line\"" >&2
        failures=$((failures + 1))
    }
    echo "$line"
}
expect() { # <what> <line> <expected>
    if [[ $2 != "$3" ]]; then
        echo "$1: \"$2\", expected \"$3\"" >&2
        failures=$((failures + 1))
    fi
}

repo=$work/repo
git init -q "$repo"
echo one >"$repo/file.txt"
git -C "$repo" add file.txt
git -C "$repo" -c user.name=test -c user.email=test@example.invalid commit -qm one
commit=$(git -C "$repo" rev-parse HEAD)

expect "clean checkout" "$(id_of "$repo")" "built from commit $commit"
stamp=$(stat -c %Y.%N "$work/out/BuildId.h")
sleep 1
id_of "$repo" >/dev/null
expect "an unchanged answer rewrites BuildId.h" "$(stat -c %Y.%N "$work/out/BuildId.h")" "$stamp"

echo untracked >"$repo/new.txt"
expect "an untracked file" "$(id_of "$repo")" "built from commit $commit"
echo two >"$repo/file.txt"
expect "a change not committed" "$(id_of "$repo")" \
    "built from commit $commit with changes that were not committed"

mkdir "$work/plain"
cp "$repo/file.txt" "$work/plain/"
expect "outside git" "$(GIT_CEILING_DIRECTORIES=$work id_of "$work/plain")" \
    "built outside a git checkout (or from one git would not read): no commit recorded"

((failures == 0)) && echo "release id: all cases as expected"
exit $((failures > 0))
