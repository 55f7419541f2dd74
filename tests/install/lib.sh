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
