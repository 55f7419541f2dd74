# Thin convenience layer over CMake.
#   make        build the programs into build/
#   make test   install what the tests need, build, run every test, also
#               under AddressSanitizer and UndefinedBehaviorSanitizer
#   make demo   build and watch the monitor at work on a simulated receiver
#   make deb    build the Debian package build/quellbeam_VERSION_ARCH.deb

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all test demo deb clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test:
	scripts/deps
	$(MAKE) all
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUELLBEAM_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	scripts/demo $(BUILD)

deb: all
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
