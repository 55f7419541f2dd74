#!/bin/sh
# The example service units, as cmake --install puts them beside the programs:
# systemd-analyze verify accepts each without a word, the programs that they
# run are the ones installed, and their documentation is the installed manual
# page. The README shows the command of the units that it explains.
# Usage: service_test.sh BUILD_DIR
. "$(dirname "$0")/lib.sh"
build=$1
root=$scratch/root

DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$scratch/install.log")"
mkdir "$scratch/units"

# check_unit NAME PROGRAM...: the unit NAME.service, whose ExecStart runs the
# installed PROGRAMs, in this order, and no other of ours.
check_unit() {
    name=$1
    shift
    unit=$root/usr/share/doc/quellbeam/$name.service
    [ -f "$unit" ] || fail "no unit at $unit"

    # ExecStart with its continuation lines; a commented one is not run.
    awk '/^ExecStart=/ { on = 1 } on { print } !/\\$/ { on = 0 }' "$unit" >"$scratch/command"
    programs=$(grep -o '/usr/bin/quellbeam[a-z-]*' "$scratch/command" | tr '\n' ' ')
    [ "$programs" = "$* " ] || fail "$name runs '$programs', not '$*'"
    for program in "$@"; do
        [ -x "$root$program" ] || fail "the program $program of $name is not installed"
    done

    # systemd fills in ${NAME} and %x itself: the placeholders meant for the
    # programs must reach them as $${NAME}, and a lone % would be a specifier.
    if sed 's/\$\$//g; s/%%//g' "$scratch/command" | grep -q '\$\|%'; then
        fail "ExecStart of $name has a \$ or % that systemd would replace: $(cat "$scratch/command")"
    fi

    # The monitor ends with status 0 when the receiver goes away, and at once
    # while it is away: only Restart=always without a start limit brings it
    # back, a few seconds later. The activity log lands in the working
    # directory, which must be the state directory that systemd keeps for the
    # dynamic user.
    for setting in Restart=always RestartSec=5 StartLimitIntervalSec=0 DynamicUser=yes \
        SupplementaryGroups=dialout StateDirectory=$name WorkingDirectory=/var/lib/$name \
        StandardOutput=journal; do
        grep -qx "$setting" "$unit" || fail "$name lacks $setting"
    done

    # The same unit with the programs in the scratch tree, where verify checks
    # it.
    sed "s|/usr/bin/quellbeam|$root/usr/bin/quellbeam|g" "$unit" >"$scratch/units/$name.service"
    status=0
    report=$(MANPATH=$root/usr/share/man \
        systemd-analyze verify "$scratch/units/$name.service" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "systemd-analyze verify $name ended with $status: $report"
    [ -z "$report" ] || fail "systemd-analyze verify $name: $report"
    echo "$name.service verified: $*"
}

check_unit quellbeam /usr/bin/quellbeam
# The alerts: the monitor piped into quellbeam-senders by a shell, whose
# command the integration tests run as systemd passes it on.
check_unit quellbeam-alerts /usr/bin/quellbeam /usr/bin/quellbeam-senders
# Home Assistant: the monitor piped into quellbeam-senders -mqtt, the
# password in a file of systemd's environment and nowhere in the command,
# where ps would show it.
check_unit quellbeam-mqtt /usr/bin/quellbeam /usr/bin/quellbeam-senders
grep -qx 'EnvironmentFile=/etc/quellbeam/mqtt.env' "$unit" ||
    fail "quellbeam-mqtt lacks EnvironmentFile=/etc/quellbeam/mqtt.env"
if grep -q 'QUELLBEAM_MQTT_PASSWORD' "$scratch/command"; then
    fail "quellbeam-mqtt sets the password in its command: $(cat "$scratch/command")"
fi
readme=$(cat "$root/usr/share/doc/quellbeam/README.md")
case "$readme" in
    *"$(cat "$scratch/command")"*) ;;
    *) fail "the README does not show the command of quellbeam-mqtt: $(cat "$scratch/command")" ;;
esac
