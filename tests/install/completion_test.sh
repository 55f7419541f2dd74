#!/bin/sh
# Bash completion as cmake --install puts it, loaded by bash-completion under
# the name of each program: after "-" the options that the program's usage
# text lists, nothing for the value of an option but file names for a path,
# the receiver's ports for the monitor, and file names for the captures.
# Usage: completion_test.sh BUILD_DIR SIMULATOR (0 or 1)
. "$(dirname "$0")/lib.sh"
build=$1 simulator=$2
root=$scratch/root

DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$scratch/install.log")"
programs="quellbeam quellbeam-decode quellbeam-senders"
[ "$simulator" -eq 0 ] || programs="$programs quellbeam-sim"

# A folder in place of /dev, with a receiver's ports among other devices, and
# a folder of captures.
dev=$scratch/dev
port=usb-Example_Receiver_0123456789-if00-port0
mkdir -p "$dev/serial/by-id" "$scratch/files/older"
touch "$dev/serial/by-id/$port" "$dev/ttyUSB0" "$dev/ttyUSB1" "$dev/ttyACM0" "$dev/ttyS0" \
    "$dev/null" "$scratch/files/receiver.log" "$scratch/files/receiver 2.log" \
    "$scratch/files/notes.txt"
files=$scratch/files/rec
captures=$(printf '%s\n' "$scratch/files/receiver 2.log" "$scratch/files/receiver.log")

# completions PROGRAM WORD...: what bash offers for the last WORD of the
# command line, one a line and sorted, with the completion that
# bash-completion loads for PROGRAM from the installed tree and no other.
completions() {
    env -i PATH="$PATH" HOME="$scratch" XDG_DATA_DIRS="$root/usr/share" \
        BASH_COMPLETION_USER_DIR="$scratch/none" _quellbeam_dev="$dev" \
        bash --norc --noprofile -c '
            . /usr/share/bash-completion/bash_completion
            _completion_loader "$1"
            function=$(complete -p "$1" | sed -n "s/.* -F \(_quellbeam[a-z_]*\) .*/\1/p")
            [ -n "$function" ] || { echo "no completion of ours for $1"; exit 1; }
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' \
        bash "$@" | sort
}

# expect_completions WANT PROGRAM WORD...
expect_completions() {
    want=$1
    shift
    got=$(completions "$@")
    [ "$got" = "$want" ] || fail "completing '$*' gives '$got', not '$want'"
}

# File names are completed from here when a word has no folder.
cd "$scratch"
checked=0
for program in $programs; do
    # The options and the word for the value of each, from the usage text.
    usage=$("$root/usr/bin/$program" -no-such-option) || true
    echo "$usage" | sed -n 's/^ *\(options: \)\{0,1\}-\([a-z-]*\) *\([^ .]*\) *\.\.\. .*/\2 \3/p' \
        >"$scratch/options"
    [ -s "$scratch/options" ] || fail "no options in the usage text of $program: $usage"
    expect_completions "$(sed 's/^/-/; s/ .*//' "$scratch/options" | sort)" "$program" -
    while read -r option value; do
        case $value in
            "") ;;
            path) expect_completions "$captures" "$program" "-$option" "$files" ;;
            *) expect_completions "" "$program" "-$option" "" ;;
        esac
        checked=$((checked + 1))
    done <"$scratch/options"
    # A word with a slash is a path: to a capture, or to the monitor's port.
    case $program in
        quellbeam-sim) expect_completions "" "$program" "$files" ;;
        *) expect_completions "$captures" "$program" "$files" ;;
    esac
done

# The monitor's ports: the links in serial/by-id with their path, USB serial
# devices by the short name that the monitor looks up in /dev.
expect_completions "$(printf '%s\n' "$dev/serial/by-id/$port" ttyACM0 ttyUSB0 ttyUSB1)" \
    quellbeam ""
expect_completions "$(printf '%s\n' ttyUSB0 ttyUSB1)" quellbeam -dump ttyU
echo "bash completion of $programs: $checked options, the ports and the captures"
