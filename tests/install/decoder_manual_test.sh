#!/bin/sh
# The manual page of quellbeam-decode: free of mandoc warnings, and in step
# with the program: its version, its options, its fields and its messages.
# Usage: decoder_manual_test.sh SOURCE_DIR PROGRAM
. "$(dirname "$0")/lib.sh"
source=$1 program=$2
read_page "$source/doc/quellbeam-decode.1"
mentions "NAME quellbeam-decode"

check_usage "QuellBeam Decoder" "$program" -no-such-option

# The options that the program takes.
grep -o 'strcmp(arg, "-[a-z-]*")' "$source/tools/decode/decoder.cpp" | sed 's/.*"-\(.*\)")/\1/' |
    sort >"$scratch/taken"
check_options "$usage" tools/decode/decoder.cpp

# Every field of a record, as the program's CSV header names them.
fields=$(printf '' | "$program" -csv | tr ',' ' ')
[ "$(echo $fields | wc -w)" -eq 18 ] || fail "the CSV header names $fields"
for field in $fields; do
    grep -q "^\.It Li \(.* \)\{0,1\}$field\( ,.*\)\{0,1\}\$" "$page" ||
        fail "the manual page does not describe the field $field"
done

# Every message, up to its first value.
grep -o '"quellbeam-decode: [a-z]*(' "$source/tools/decode/decoder.cpp" | sed 's/^"//' | sort -u \
    >"$scratch/messages"
[ "$(wc -l <"$scratch/messages")" -ge 3 ] ||
    fail "messages not found in tools/decode/decoder.cpp: $(cat "$scratch/messages")"
while IFS= read -r message; do mentions "$message"; done <"$scratch/messages"
echo "manual page of quellbeam-decode $version: $(wc -l <"$scratch/taken") options," \
    "$(echo $fields | wc -w) fields, $(wc -l <"$scratch/messages") messages"
