# Thin convenience layer over CMake.
#   make          build the programs into build/
#   make windows  cross-build build-windows/quellbeam.exe with MinGW-w64, and
#                 first libmosquitto into build-deps/mingw (scripts/deps windows)
#   make windows-zip  the download for Windows users,
#                 build-windows/quellbeam-1.0-win64.zip
#   make test     install what the tests need, build, run every test, also
#                 under AddressSanitizer and UndefinedBehaviorSanitizer, the
#                 Windows build and its zip under Wine, and fuzz the receive
#                 path and templates for a minute
#   make demo     install what the programs need, build them (no tests) and
#                 watch the monitor at work on a simulated receiver
#   make demo-window  the same with message windows (needs a display)
#   make fresh-check  make demo and make test from nothing, in a bare Debian
#                 root (as root; this is what CI runs)
#   make deb      build the Debian package build/quellbeam_VERSION_ARCH.deb
#   make bench    measure CPU, memory and latency against the floor of cat, and
#                 quellbeam-senders on a million packets, its HTML report too,
#                 and publishing 1024 senders to a local MQTT broker, and
#                 quellbeam-decode -mqtt beside mosquitto_pub -l
#   make report-screenshot  doc/report.png, the README's picture of a report
#   make page-screenshot    doc/page.png and doc/page-phone.png, the live page of -http
#                 of the simulator's capture
#   make soak     a million lines with faults and -dump: nothing lost, nothing leaked
#   make vm-test  the monitor on the kernel's FTDI and 16550 drivers in a
#                 virtual machine (also part of make test); see tests/vm/README.md

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)
# make test REPEAT=until-fail:5 runs every test up to five times, stopping at
# the first failure (ctest's --repeat).
CTEST_REPEAT = $(if $(REPEAT),--repeat $(REPEAT))

.PHONY: all configure programs windows windows-zip test vm-test demo demo-window fresh-check deb \
	bench soak report-screenshot page-screenshot clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

# Only what the demo runs.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target quellbeam quellbeam-sim quellbeam-senders

windows:
	scripts/deps windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-zip: windows
	cd $(WINDOWS_BUILD) && cpack

test:
	scripts/deps test
	$(MAKE) windows-zip
	$(MAKE) all CMAKE_ARGS=-DQUELLBEAM_WINDOWS_EXE=$(CURDIR)/$(WINDOWS_BUILD)/quellbeam.exe
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUELLBEAM_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_REPEAT)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_REPEAT)
	scripts/fuzz

vm-test:
	scripts/deps test
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -R '^vm_tests$$'

demo:
	scripts/deps demo
	$(MAKE) --no-print-directory programs
	scripts/demo $(BUILD)

demo-window:
	scripts/deps demo window
	$(MAKE) --no-print-directory programs
	scripts/demo $(BUILD) --window

fresh-check:
	JOBS=$(JOBS) scripts/fresh-check

deb: all
	cd $(BUILD) && cpack

bench: all
	bench/run $(BUILD)
	bench/senders $(BUILD)
	bench/mqtt $(BUILD)
	bench/records $(BUILD)
	bench/http $(BUILD)
	$(BUILD)/micro_bench

soak: all
	bench/soak $(BUILD)

report-screenshot:
	scripts/deps demo report
	$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target quellbeam-senders
	scripts/report-screenshot $(BUILD) doc/report.png

page-screenshot:
	scripts/deps test
	$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target quellbeam-senders
	scripts/page-screenshot $(BUILD) doc

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD) build-fuzz
