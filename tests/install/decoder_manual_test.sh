#!/bin/sh
# The manual page of quellbeam-decode: free of mandoc warnings, and in step
# with the program: its version, its options, its fields and its messages.
# Usage: decoder_manual_test.sh SOURCE_DIR PROGRAM
. "$(dirname "$0")/lib.sh"
source=$1 program=$2
page=$source/doc/quellbeam-decode.1

lint=$(mandoc -Tlint -Wwarning "$page" 2>&1) || fail "mandoc -Tlint: $lint"
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
MANWIDTH=1000 man -l "$page" >"$scratch/page.txt" 2>&1 || fail "man -l: $(cat "$scratch/page.txt")"
rendered=$(tr -s '[:space:]' ' ' <"$scratch/page.txt")
mentions() {
    case "$rendered" in
        *"$1"*) ;;
        *) fail "the manual page does not show $1" ;;
    esac
}
mentions "NAME quellbeam-decode"

status=0
usage=$("$program" -no-such-option) || status=$?
[ "$status" -eq 1 ] || fail "the usage text ended with $status"
version=$(echo "$usage" | sed -n '1s/^QuellBeam Decoder, Version //p')
[ -n "$version" ] || fail "no version on the first line of the usage text: $usage"
grep -qx "\.Os quellbeam $version" "$page" || fail "the manual page is not of version $version"

# The options that the program takes and its usage text lists, each
# described, and no others.
list() { echo $(cat "$scratch/$1"); }
grep -o 'strcmp(arg, "-[a-z]*")' "$source/tools/decoder.cpp" | sed 's/.*"-\(.*\)")/\1/' |
    sort >"$scratch/taken"
echo "$usage" | sed -n 's/^ *\(options: \)\{0,1\}-\([a-z]*\) .*/\2/p' | sort >"$scratch/usage"
sed -n 's/^\.It Fl \([a-z]*\).*/\1/p' "$page" | sort >"$scratch/described"
[ -s "$scratch/taken" ] || fail "no options found in tools/decoder.cpp"
cmp -s "$scratch/taken" "$scratch/usage" ||
    fail "options taken: $(list taken); in the usage text: $(list usage)"
cmp -s "$scratch/taken" "$scratch/described" ||
    fail "options taken: $(list taken); described: $(list described)"

# Every field of a record, as the program's CSV header names them.
fields=$(printf '' | "$program" -csv | tr ',' ' ')
[ "$(echo $fields | wc -w)" -eq 18 ] || fail "the CSV header names $fields"
for field in $fields; do
    grep -q "^\.It Li \(.* \)\{0,1\}$field\( ,.*\)\{0,1\}\$" "$page" ||
        fail "the manual page does not describe the field $field"
done

# Every message, up to its first value.
grep -o '"quellbeam-decode: [a-z]*(' "$source/tools/decoder.cpp" | sed 's/^"//' | sort -u \
    >"$scratch/messages"
[ "$(wc -l <"$scratch/messages")" -ge 3 ] ||
    fail "messages not found in tools/decoder.cpp: $(cat "$scratch/messages")"
while IFS= read -r message; do mentions "$message"; done <"$scratch/messages"
echo "manual page of quellbeam-decode $version: $(wc -l <"$scratch/taken") options," \
    "$(echo $fields | wc -w) fields, $(wc -l <"$scratch/messages") messages"
