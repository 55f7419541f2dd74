#!/bin/sh
# The Debian package: built by CPack with the fields and files that a user
# expects, and a program that runs from it. In CI, as root, it is also
# installed with dpkg, run where it landed, and purged without a trace.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR SANITIZED SIMULATOR (0 or 1 each)
. "$(dirname "$0")/lib.sh"
build=$1 source=$2 sanitized=$3 simulator=$4

# A folder of its own, so that two builds packaging at once do not meet.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/out/*.deb)

# The version is checked against the program's own further down.
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
[ "$(basename "$deb")" = "quellbeam_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "cpack made $deb"
[ "$(field Package)" = quellbeam ] || fail "package name $(field Package)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Recommends)" = zenity ] || fail "Recommends: $(field Recommends)"

# Every entry root's, under /usr, and the files that a user looks for.
dpkg-deb -c "$deb" >"$scratch/contents"
strays=$(awk '$2 != "root/root" || $6 !~ /^\.\/(usr\/.*)?$/' "$scratch/contents")
[ -z "$strays" ] || fail "entries not root's or outside /usr: $strays"
has() {
    grep -q "^$1 .* \./$2\$" "$scratch/contents" || fail "no $2 ($1) in: $(cat "$scratch/contents")"
}
has -rwxr-xr-x usr/bin/quellbeam
has -rwxr-xr-x usr/bin/quellbeam-decode
has -rwxr-xr-x usr/bin/quellbeam-senders
[ "$simulator" -eq 0 ] || has -rwxr-xr-x usr/bin/quellbeam-sim
has -rw-r--r-- usr/share/man/man1/quellbeam.1.gz
has -rw-r--r-- usr/share/man/man1/quellbeam-decode.1.gz
has -rw-r--r-- usr/share/man/man1/quellbeam-senders.1.gz
has -rw-r--r-- usr/share/doc/quellbeam/README.md
has -rw-r--r-- usr/share/doc/quellbeam/quellbeam.service
has -rw-r--r-- usr/share/doc/quellbeam/quellbeam-alerts.service
has -rw-r--r-- usr/share/doc/quellbeam/quellbeam-mqtt.service
has -rw-r--r-- usr/share/doc/quellbeam/rapidjson-copyright
has -rw-r--r-- usr/share/doc/quellbeam/tomlplusplus-copyright
completed="quellbeam quellbeam-decode quellbeam-senders"
[ "$simulator" -eq 0 ] || completed="$completed quellbeam-sim"
for program in $completed; do
    has -rw-r--r-- usr/share/bash-completion/completions/$program
done

# Extracted, the files are today's sources and the program runs.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for page in quellbeam quellbeam-decode quellbeam-senders; do
    gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source/doc/$page.1" ||
        fail "the packaged manual page is not doc/$page.1"
done
cmp -s "$root/usr/share/doc/quellbeam/README.md" "$source/README.md" ||
    fail "the packaged README.md is not README.md"
for program in $completed; do
    cmp -s "$root/usr/share/bash-completion/completions/$program" \
        "$source/dist/quellbeam.bash-completion" ||
        fail "the packaged completion of $program is not dist/quellbeam.bash-completion"
done
for unit in quellbeam.service quellbeam-alerts.service quellbeam-mqtt.service; do
    cmp -s "$root/usr/share/doc/quellbeam/$unit" "$source/dist/$unit" ||
        fail "the packaged $unit is not dist/$unit"
done
check_program "$root/usr/bin/quellbeam" "$version"
check_decoder "$root/usr/bin/quellbeam-decode" "$version"
check_senders "$root/usr/bin/quellbeam-senders" "$version"

# Depends names the package of every library that the programs load by
# name; what those libraries load in turn, their own packages depend on.
for program in quellbeam quellbeam-decode quellbeam-senders; do
    needed=$(objdump -p "$root/usr/bin/$program" | awk '$1 == "NEEDED" { print $2 }')
    ldd "$root/usr/bin/$program" | awk -v needed=" $(echo $needed) " \
        '$2 == "=>" && index(needed, " " $1 " ") { print $3 }'
done | sort -u >"$scratch/libraries"
[ -s "$scratch/libraries" ] || fail "ldd found no libraries"
while read -r library; do
    # Where /lib is a link to /usr/lib, dpkg knows a library by one of its names.
    owner=$( (dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")") | sed 's/:.*//')
    case " $(field Depends)," in
        *" $owner "* | *" $owner,"*) ;;
        *) fail "Depends: $(field Depends) lacks $owner, which has $library" ;;
    esac
done <"$scratch/libraries"
echo "$(basename "$deb"): fields, $(wc -l <"$scratch/contents") entries and the program checked"

# Installing changes the machine, which only CI's machine is there for. The
# sanitizer build's package needs the sanitizer libraries: the plain build
# installs its own.
if [ -z "${CI:-}" ] || [ "$(id -u)" -ne 0 ] || [ "$sanitized" -ne 0 ]; then
    echo "not installed with dpkg: that is done in CI, as root, in the plain build"
    exit 0
fi
if dpkg -s quellbeam >/dev/null 2>&1; then
    fail "quellbeam is installed already; this test installs and purges its own," \
        "so remove it first: dpkg -P quellbeam"
fi
# Whatever fails from here on, the package does not stay.
trap 'dpkg -P quellbeam >/dev/null 2>&1; rm -rf "$scratch"' EXIT
dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$scratch/dpkg.log")"
check_program /usr/bin/quellbeam "$version"
check_decoder /usr/bin/quellbeam-decode "$version"
check_senders /usr/bin/quellbeam-senders "$version"
for page in quellbeam quellbeam-decode quellbeam-senders; do
    [ "$(man -w $page)" = /usr/share/man/man1/$page.1.gz ] || fail "man finds $(man -w $page 2>&1)"
done
[ -f /usr/share/doc/quellbeam/quellbeam.service ] || fail "no unit in /usr/share/doc/quellbeam"
# bash-completion finds the completion where the package put it.
for program in $completed; do
    loaded=$(bash --norc --noprofile -c '. /usr/share/bash-completion/bash_completion
        _completion_loader "$1"
        complete -p "$1"' bash "$program" 2>&1)
    case $loaded in
        *" -F _quellbeam"*) ;;
        *) fail "bash-completion did not load the completion of $program: $loaded" ;;
    esac
done

dpkg -P quellbeam >"$scratch/dpkg.log" 2>&1 || fail "dpkg -P: $(cat "$scratch/dpkg.log")"
trap 'rm -rf "$scratch"' EXIT
! dpkg -s quellbeam >/dev/null 2>&1 || fail "dpkg still knows quellbeam after the purge"
awk '$1 !~ /^d/ { print substr($6, 2) }' "$scratch/contents" >"$scratch/files"
echo /usr/share/doc/quellbeam >>"$scratch/files"
while read -r path; do
    [ ! -e "$path" ] || fail "dpkg -P left $path"
done <"$scratch/files"
echo "installed with dpkg -i, run as /usr/bin/quellbeam, purged:" \
    "$(wc -l <"$scratch/files") paths gone"
