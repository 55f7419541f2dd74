# Thin convenience layer over CMake.
#   make        build the programs into build/
#   make test   install what the tests need, build, run every test, also
#               under AddressSanitizer and UndefinedBehaviorSanitizer, and
#               fuzz the receive path and templates for a minute
#   make demo   build and watch the monitor at work on a simulated receiver

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all test demo clean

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
	scripts/fuzz

demo: all
	scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz
