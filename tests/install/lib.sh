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

