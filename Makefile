# Thin convenience layer over CMake.
#   make          build the programs into build/
#   make windows  cross-build build-windows/quellbeam.exe with MinGW-w64
#   make windows-zip  the download for Windows users,
#                 build-windows/quellbeam-1.0-win64.zip
#   make test     install what the tests need, build, run every test, also
#                 under AddressSanitizer and UndefinedBehaviorSanitizer, the
#                 Windows build and its zip under Wine, and fuzz the receive
#                 path and templates for a minute
#   make demo     build and watch the monitor at work on a simulated receiver
#   make demo-window  the same with message windows (needs a display)
#   make deb      build the Debian package build/quellbeam_VERSION_ARCH.deb
#   make bench    measure CPU, memory and latency against the floor of cat
#   make soak     a million lines with faults and -dump: nothing lost, nothing leaked

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: all windows windows-zip test demo demo-window deb bench soak clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-zip: windows
	cd $(WINDOWS_BUILD) && cpack

test:
	scripts/deps
	$(MAKE) windows-zip
	$(MAKE) all CMAKE_ARGS=-DQUELLBEAM_WINDOWS_EXE=$(CURDIR)/$(WINDOWS_BUILD)/quellbeam.exe
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUELLBEAM_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)
	scripts/fuzz

demo: all
	scripts/demo $(BUILD)

demo-window: all
	scripts/demo $(BUILD) --window

deb: all
	cd $(BUILD) && cpack

bench: all
	bench/run $(BUILD)
	$(BUILD)/micro_bench

soak: all
	bench/soak $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD) build-fuzz
