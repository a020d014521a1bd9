# Front door: `make run` builds and starts the program in examples/,
# `make test` builds and runs every test. Each target first installs the
# Debian packages it needs when they are missing (tools/deps.txt; as root,
# otherwise it says what to install).
BUILD ?= build
CONFIG ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 30
PREFIX ?= /usr/local

DEPS = tools/install-deps
# The program alone, or the program and its tests, in the same build folder.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CONFIG) $(CMAKE_FLAGS)

.PHONY: all build run test bench validate fuzz install package clean

all: build

build:
	@$(DEPS) build uncertainty
	@$(CONFIGURE) -DORVANTIS_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/orvantis

test:
	@$(DEPS) build uncertainty test
	@$(CONFIGURE) -DORVANTIS_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@$(DEPS) build uncertainty bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DORVANTIS_BENCH=ON -DORVANTIS_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/*_bench; do [ -x "$$b" ] || continue; "$$b" || exit 1; done

# The calibration of the uncertainty budget: 410 measurements simulated from a
# known truth (five nuclides), each with a Monte Carlo budget of 2000 trials;
# the fraction of 95 % intervals that hold the truth, by nuclide, judged on the
# 400 or more the program does not refuse. Some 7 processor-seconds a case; VALIDATE_FLAGS="--record FILE" lets a stopped
# study resume. Then the certified result's coverage (tools/validate/certify.py,
# a minute): phosphorus-32 with decay and dead time, plutonium-241 and
# nickel-63 analysed with the wrong photoelectron statistics and the model
# alternatives.
VALIDATE_FLAGS ?=
validate: build
	@$(DEPS) validate
	python3 tools/validate/validate.py --build $(BUILD) $(VALIDATE_FLAGS)
	python3 tools/validate/certify.py --build $(BUILD) --study decay --cases 400
	python3 tools/validate/certify.py --build $(BUILD) --study model --cases 200

# The programs, the shipped table and examples and the man pages under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package (build/orvantis_VERSION_ARCH.deb), checked by installing
# it into a scratch root and running an example from it.
package: build
	@$(DEPS) package
	cd $(BUILD) && cpack -G DEB
	tools/check-package $(BUILD)

# The readers under libFuzzer, FUZZ_SECONDS each, in a clang build folder of
# their own; installs clang and its libFuzzer runtime when run as root.
fuzz:
	JOBS=$(JOBS) bash tests/fuzz/run-fuzzers $(FUZZ_SECONDS) $(BUILD)-fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz
