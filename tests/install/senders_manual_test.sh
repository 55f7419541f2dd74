#!/bin/sh
# The manual page of quellbeam-senders: free of mandoc warnings, and in step
# with the program: its version, its options, its values and its messages.
# Usage: senders_manual_test.sh SOURCE_DIR PROGRAM
. "$(dirname "$0")/lib.sh"
source=$1 program=$2
read_page "$source/doc/quellbeam-senders.1"
mentions "NAME quellbeam-senders"

check_usage "QuellBeam Senders" "$program" -no-such-option

# The options that the program takes, from its table of them.
grep -o '{"[a-z-]*", OPTION_' "$source/tools/senders/options.cpp" | sed 's/{"\(.*\)",.*/\1/' |
    sort >"$scratch/taken"
check_options "$usage" tools/senders/options.cpp

# Every value of a sender and of the totals, as the JSON form names them.
echo '[2026-12-22 05:24:07] 010203047881020304051234060BB800010F102030401B15' |
    "$program" -json | grep -o '"[A-Za-z0-9_]*":' | tr -d '":' | sort -u >"$scratch/values"
[ "$(wc -l <"$scratch/values")" -ge 25 ] || fail "the JSON form names $(cat "$scratch/values")"
while read -r value; do
    grep -q "^\.It Li \(.* \)\{0,1\}$value\( ,.*\)\{0,1\}\$" "$page" ||
        fail "the manual page does not describe the value $value"
done <"$scratch/values"

# Every message, up to its first value.
grep -oh '"quellbeam-senders: \([^"%\\]\|\\"\)*' -r --include="*.cpp" "$source"/tools/senders |
    sed 's/^"//; s/\\"/"/g' | sort -u >"$scratch/messages"
[ "$(wc -l <"$scratch/messages")" -ge 5 ] ||
    fail "messages not found in tools/senders/: $(cat "$scratch/messages")"
while IFS= read -r message; do mentions "$message"; done <"$scratch/messages"
echo "manual page of quellbeam-senders $version: $(wc -l <"$scratch/taken") options," \
    "$(wc -l <"$scratch/values") values, $(wc -l <"$scratch/messages") messages"
