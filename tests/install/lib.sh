# Shared by the installation tests: a scratch folder that goes away at the end
# and checks that say what failed.
set -eu

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A test ended by a signal still runs its EXIT trap.
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*"
    exit 1
}

# expect STATUS TEXT COMMAND...: runs COMMAND, which must end with STATUS and
# print TEXT somewhere in its output.
expect() {
    want_status=$1 want_text=$2
    shift 2
    status=0
    output=$("$@" 2>&1) || status=$?
    [ "$status" -eq "$want_status" ] || fail "$* ended with $status, not $want_status: $output"
    case "$output" in
        *"$want_text"*) ;;
        *) fail "$* did not print '$want_text': $output" ;;
    esac
}

# The installed program, run the way a user first meets it: the usage text and
# status 1 with no arguments, one error line and status 0 for a missing port.
check_program() {
    expect 1 "QuellBeam Monitor Utility, Version $2" "$1"
    expect 0 "[ERROR] open(\"$scratch/no-such-port\"): No such file or directory" \
        "$1" "$scratch/no-such-port"
}

# The installed decoder: the usage text and status 1 for a faulty option, and
# a record for a packet line of the monitor.
check_decoder() {
    expect 1 "QuellBeam Decoder, Version $2" "$1" -no-such-option
    expect 0 '"RID":"81020304"' sh -c "echo '[2026-12-22 05:24:07] \
010203047881020304051234060BB800010F102030401B15' | '$1'"
}

# The installed senders program: the usage text and status 1 for a faulty
# option, and a row for the sender of a packet line of the monitor.
check_senders() {
    expect 1 "QuellBeam Senders, Version $2" "$1" -no-such-option
    expect 0 '"RID":"81020304","packets":1,' sh -c "echo '[2026-12-22 05:24:07] \
010203047881020304051234060BB800010F102030401B15' | '$1' -json"
}

# read_page PAGE: the manual page, free of mandoc warnings, rendered by man
# into $rendered with its white space squeezed, for mentions.
read_page() {
    page=$1
    lint=$(mandoc -Tlint -Wwarning "$page" 2>&1) || fail "mandoc -Tlint: $lint"
    [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
    # Wide enough that no paragraph breaks a message across lines.
    MANWIDTH=1000 man -l "$page" >"$scratch/page.txt" 2>&1 ||
        fail "man -l: $(cat "$scratch/page.txt")"
    rendered=$(tr -s '[:space:]' ' ' <"$scratch/page.txt")
}

mentions() {
    case "$rendered" in
        *"$1"*) ;;
        *) fail "the manual page does not show $1" ;;
    esac
}

# check_usage NAME PROGRAM [ARGS...]: PROGRAM with ARGS ends with the usage
# text and status 1, of the manual page's version; sets $usage and $version.
check_usage() {
    usage_name=$1
    shift
    status=0
    usage=$("$@") || status=$?
    [ "$status" -eq 1 ] || fail "the usage text ended with $status"
    check_version "$usage" "$usage_name"
}

# check_version USAGE NAME: the manual page is of the version that the first
# line of the usage text gives after "NAME, Version "; sets $version.
check_version() {
    version=$(echo "$1" | sed -n "1s/^$2, Version //p")
    [ -n "$version" ] || fail "no version on the first line of the usage text: $1"
    grep -qx "\.Os quellbeam $version" "$page" || fail "the manual page is not of version $version"
}

# check_options USAGE SOURCE: the options in $scratch/taken, those that the
# program's SOURCE takes, are the ones that the usage text lists and the
# manual page describes, and no others.
check_options() {
    echo "$1" | sed -n 's/^ *\(options: \)\{0,1\}-\([a-z-]*\) .*/\2/p' | sort >"$scratch/usage"
    sed -n 's/^\.It Fl \([a-z-]*\).*/\1/p' "$page" | sort >"$scratch/described"
    [ -s "$scratch/taken" ] || fail "no options found in $2"
    cmp -s "$scratch/taken" "$scratch/usage" ||
        fail "options taken: $(list taken); in the usage text: $(list usage)"
    cmp -s "$scratch/taken" "$scratch/described" ||
        fail "options taken: $(list taken); described: $(list described)"
}

list() { echo $(cat "$scratch/$1"); }
