#!/usr/bin/env bash
# The rule between the core's rooms: a room includes itself, the shared rooms (records, text,
# base) and rooms earlier on the way a reading travels (disks → health → history → present →
# output). The shared rooms include only one another; update stands apart, so it includes only
# the shared rooms and no other room includes it. Prints every include that breaks the rule.
set -euo pipefail
core=${1:?usage: core_rooms.sh SRC_CORE_DIR}

# Includes that break the rule today, as "file -> included room/header". Each is to be mended
# by moving the code, not by growing this list.
known=(
    # The history's default location is a development switch (QWK_HISTORY_DIR) as well as the
    # XDG default, so the switches' header names the history store.
    "base/dev_hooks.h -> history/history_file.h"
)

rank() {
    case $1 in
        records | text | base) echo 0 ;;
        disks) echo 1 ;;
        health) echo 2 ;;
        history) echo 3 ;;
        present) echo 4 ;;
        output) echo 5 ;;
        update) echo u ;;
        *) echo "?" ;;
    esac
}

allowed() {
    local from=$1 to=$2 a b
    [ "$from" = "$to" ] && return 0
    a=$(rank "$from")
    b=$(rank "$to")
    [ "$a" = "?" ] || [ "$b" = "?" ] && return 1
    [ "$b" = u ] && return 1
    [ "$b" = 0 ] && return 0
    [ "$a" = 0 ] || [ "$a" = u ] && return 1
    [ "$b" -lt "$a" ]
}

status=0
cd "$core"
while IFS= read -r file; do
    from=${file%%/*}
    if [ "$(rank "$from")" = "?" ]; then
        echo "$core/$file: not in a room" >&2
        status=1
        continue
    fi
    while IFS= read -r target; do
        to=${target%%/*}
        allowed "$from" "$to" && continue
        edge="$file -> $target"
        for k in "${known[@]}"; do [ "$k" = "$edge" ] && continue 2; done
        echo "$core/$file includes core/$target: $from may not include $to" >&2
        status=1
    done < <(sed -nE 's@^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/([^"]+)".*@\1@p' "$file")
done < <(find . -mindepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -printf '%P\n' | sort)
exit $status
