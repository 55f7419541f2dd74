#!/bin/sh
# The example service unit, as cmake --install puts it beside the program:
# systemd-analyze verify accepts it without a word, its program is the one
# installed, and its documentation is the installed manual page.
# Usage: service_test.sh BUILD_DIR
. "$(dirname "$0")/lib.sh"
build=$1
root=$scratch/root

DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$scratch/install.log")"
unit=$root/usr/share/doc/quellbeam/quellbeam.service
[ -f "$unit" ] || fail "no unit at $unit"

program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ "$program" = /usr/bin/quellbeam ] || fail "the unit runs '$program', not /usr/bin/quellbeam"
[ -x "$root$program" ] || fail "the unit's program $program is not installed"

# systemd fills in ${NAME} and %x itself: the placeholders meant for the
# monitor must reach it as $${NAME}, and a lone % would be a specifier.
awk '/^ExecStart=/ { on = 1 } on { print } !/\\$/ { on = 0 }' "$unit" >"$scratch/command"
if sed 's/\$\$//g; s/%%//g' "$scratch/command" | grep -q '\$\|%'; then
    fail "ExecStart has a \$ or % that systemd would replace: $(cat "$scratch/command")"
fi

# The monitor ends with status 0 when the receiver goes away, and at once while
# it is away: only Restart=always without a start limit brings it back. The
# activity log lands in the working directory, which must be the state
# directory that systemd keeps for the dynamic user.
for setting in Restart=always StartLimitIntervalSec=0 DynamicUser=yes \
    SupplementaryGroups=dialout StateDirectory=quellbeam WorkingDirectory=/var/lib/quellbeam \
    StandardOutput=journal; do
    grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done

# The same unit with the program in the scratch tree, where verify checks it.
mkdir "$scratch/units"
sed "s|^ExecStart=$program|ExecStart=$root$program|" "$unit" >"$scratch/units/quellbeam.service"
status=0
report=$(MANPATH=$root/usr/share/man \
    systemd-analyze verify "$scratch/units/quellbeam.service" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "systemd-analyze verify ended with $status: $report"
[ -z "$report" ] || fail "systemd-analyze verify: $report"
echo "quellbeam.service verified"
