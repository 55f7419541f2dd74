#!/bin/sh
# The manual page: free of mandoc warnings, rendered by man, and in step with
# the program: its version, its options, its messages and its placeholders.
# Usage: manual_test.sh SOURCE_DIR PROGRAM
. "$(dirname "$0")/lib.sh"
source=$1 program=$2
page=$source/doc/quellbeam.1

lint=$(mandoc -Tlint -Wwarning "$page" 2>&1) || fail "mandoc -Tlint: $lint"
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"

# Wide enough that no paragraph breaks a message across lines.
MANWIDTH=1000 man -l "$page" >"$scratch/page.txt" 2>&1 || fail "man -l: $(cat "$scratch/page.txt")"
rendered=$(tr -s '[:space:]' ' ' <"$scratch/page.txt")
mentions() {
    case "$rendered" in
        *"$1"*) ;;
        *) fail "the manual page does not show $1" ;;
    esac
}
mentions "NAME quellbeam"
mentions "console monitor for a radio receiver on a serial port"

status=0
usage=$("$program") || status=$?
[ "$status" -eq 1 ] || fail "the usage text ended with $status"
version=$(echo "$usage" | sed -n '1s/^QuellBeam Monitor Utility, Version //p')
[ -n "$version" ] || fail "no version on the first line of the usage text: $usage"
grep -qx "\.Os quellbeam $version" "$page" || fail "the manual page is not of version $version"

# The options that the program takes and its usage text lists, each
# described, and no others.
list() { echo $(cat "$scratch/$1"); }
grep -o '{"[a-z]*", \(true\|false\)' "$source/app/options.cpp" | sed 's/{"\(.*\)",.*/\1/' |
    sort >"$scratch/taken"
echo "$usage" | sed -n 's/^ *\(options: \)\{0,1\}-\([a-z]*\) .*/\2/p' | sort >"$scratch/usage"
sed -n 's/^\.It Fl \([a-z]*\).*/\1/p' "$page" | sort >"$scratch/described"
[ -s "$scratch/taken" ] || fail "no options found in app/options.cpp"
cmp -s "$scratch/taken" "$scratch/usage" ||
    fail "options taken: $(list taken); in the usage text: $(list usage)"
cmp -s "$scratch/taken" "$scratch/described" ||
    fail "options taken: $(list taken); described: $(list described)"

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
