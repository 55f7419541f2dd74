#!/bin/sh
# The manual page: free of mandoc warnings, rendered by man, and in step with
# the program: its version, its options, its messages and its placeholders.
# Usage: manual_test.sh SOURCE_DIR PROGRAM
. "$(dirname "$0")/lib.sh"
source=$1 program=$2
read_page "$source/doc/quellbeam.1"
mentions "NAME quellbeam"
mentions "console monitor for a radio receiver on a serial port"

check_usage "QuellBeam Monitor Utility" "$program"

# The options that the program takes.
grep -o '{"[a-z]*", \(true\|false\)' "$source/app/options.cpp" | sed 's/{"\(.*\)",.*/\1/' |
    sort >"$scratch/taken"
check_options "$usage" app/options.cpp

# Every error and result line that the program prints, up to its first value.
grep -oh '"\(\[ERROR\]\|system(\)\([^"%\\]\|\\"\)*' "$source"/app/*.cpp |
    sed 's/^"//; s/\\"/"/g' >"$scratch/messages"
[ "$(wc -l <"$scratch/messages")" -ge 6 ] ||
    fail "messages not found in app/: $(cat "$scratch/messages")"
while IFS= read -r message; do mentions "$message"; done <"$scratch/messages"

# Every placeholder, each an item of the list.
grep -o '{"[A-Z0-9]*", ' "$source/text/expand.cpp" | sed 's/{"\(.*\)", /\1/' >"$scratch/names"
[ "$(wc -l <"$scratch/names")" -ge 19 ] || fail "placeholders not found: $(cat "$scratch/names")"
while read -r name; do
    grep -q "^\.It Li .*\${$name}" "$page" || fail "the manual page does not describe \${$name}"
done <"$scratch/names"
echo "manual page of version $version: $(wc -l <"$scratch/taken") options," \
    "$(wc -l <"$scratch/messages") messages, $(wc -l <"$scratch/names") placeholders"
