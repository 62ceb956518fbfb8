#!/usr/bin/env bash
# Runs a Windows program under wine64, the way CTest runs every test executable of the
# windows preset:
#
#     wine-run.sh <wine prefix directory> <program.exe> [arguments...]
#
# The prefix is created on first use (also as root on a fresh machine; several tests may
# start at once, so creation is serialised by a lock). Wine's own messages are silenced.
# The program's console output arrives with CR LF line ends; they are turned back into LF so
# that test output and gtest's test lists read as on Linux, once the program has ended. Set
# QX_WINE_RAW=1 to get the output byte for byte, as it comes, instead. The exit status is the
# program's.
set -euo pipefail

if (($# < 2)); then
    echo "usage: $0 <wine prefix directory> <program.exe> [arguments...]" >&2
    exit 2
fi
prefix=$(realpath -m "$1") # wine takes only absolute prefixes
shift

find_wine() {
    if [[ -n "${QX_WINE:-}" ]]; then
        echo "$QX_WINE"
        return
    fi
    # Debian's wine64 package keeps its loader off PATH.
    local candidate
    for candidate in $(command -v wine64 || true) \
        $(dpkg -L wine64 2>/dev/null | grep '/wine64$' || true) /usr/lib/wine/wine64; do
        if [[ -f "$candidate" && -x "$candidate" ]]; then
            echo "$candidate"
            return
        fi
    done
    echo "wine-run.sh: wine64 not found (apt-get install wine64, or set QX_WINE)" >&2
    exit 127
}

wine=$(find_wine)
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No browser or .NET runtime is needed, and asking for them would try to download them.
export WINEDLLOVERRIDES="mscoree,mshtml=d"
unset DISPLAY WAYLAND_DISPLAY

ready_marker=$prefix/.qx-prefix-ready
if [[ ! -e "$ready_marker" ]]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [[ ! -e "$ready_marker" ]]; then
        rm -rf "$prefix"
        if ! "$wine" wineboot --init >"$prefix.log" 2>&1; then
            echo "wine-run.sh: creating the wine prefix $prefix failed:" >&2
            cat "$prefix.log" >&2
            exit 1
        fi
        touch "$ready_marker"
    fi
    flock -u 9
    exec 9>&-
fi

strip_cr() { sed -u 's/\r$//'; }

if [[ "${QX_WINE_RAW:-0}" == 1 ]]; then
    exec "$wine" "$@"
fi
# The program's output goes to files, not pipes, and is passed on once it has ended. The first
# program in a prefix starts wine's server and services, which keep the descriptors they were
# handed for as long as any program runs there: handed a pipe, they would keep it open, and a
# caller waiting for the end of this script's output would wait for every other program too.
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
set +e
"$wine" "$@" >"$output/stdout" 2>"$output/stderr"
status=$?
strip_cr <"$output/stdout"
strip_cr <"$output/stderr" >&2
exit "$status"
