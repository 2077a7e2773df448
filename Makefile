# Thin wrapper around CMake + Ninja for the README commands.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Where `make install` puts the programs (PREFIX/bin), the data (PREFIX/share/orpa) and the
# manual pages; DESTDIR is put in front of every installed path (for packaging).
PREFIX ?= /usr/local
DESTDIR ?=
# Threads of the data generator (its output does not depend on them).
DATA_JOBS ?= 4

.PHONY: all deps build run test test-slow sanitize tsan arm64 bench compare-pari data clean format install

all: build

deps:
	@bash tools/deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The main job: answer the shipped example file with the shipped data.
run: build
	./$(BUILD)/orpa -l./ -f examples/numbers.txt

# Everything but the slow tests.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE slow

test-slow: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L slow

sanitize: deps
	cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORPA_SANITIZE=ON -DORPA_BENCH=OFF
	cmake --build build-san -j $(JOBS)
	cd build-san && ctest --output-on-failure -j $(JOBS) -L 'unit|cli'

# The unit, program and end-to-end tests under ThreadSanitizer (optimised, so that the
# proofs stay short); the largest end-to-end proofs are left to the other builds.
TSAN_SKIP ?= SevenHundred|EveryPrimeOfTheListChecks|Interrupted
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORPA_TSAN=ON -DORPA_BENCH=OFF
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -L 'unit|cli|e2e' -E '$(TSAN_SKIP)'

# Cross build for arm64 Linux (Debian's aarch64 compiler and multiarch libraries, installed by
# tools/deps-arm64.sh), its unit and program tests and one end-to-end proof, run under qemu's
# user-mode emulator. The install test is left out: it starts the installed programs directly.
ARM64_BUILD ?= build-arm64
ARM64_SKIP ?= ^Install\.
arm64:
	bash tools/deps-arm64.sh $(ARM64_BUILD)/sysroot
	cmake -S . -B $(ARM64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORPA_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
	  -DORPA_ARM64_SYSROOT=$(abspath $(ARM64_BUILD))/sysroot
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|cli' -E '$(ARM64_SKIP)'
	bash tools/arm64-e2e.sh $(ARM64_BUILD) $(JOBS)

# The data prefix is fixed at build time, so the build is configured for PREFIX first.
install: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; "$$b" || exit 1; done

# Side by side with PARI/GP (benchmark only; skipped without gp): make compare-pari ARGS=--quick
compare-pari: build
	bench/compare_pari --build $(BUILD) $(ARGS)

data:
	@bash tools/deps.sh
	cmake -S . -B build-data -G Ninja -DCMAKE_BUILD_TYPE=Release -DORPA_MKDATA=ON -DORPA_TESTS=OFF -DORPA_BENCH=OFF
	cmake --build build-data -j $(JOBS) --target mkdata
	./build-data/tools/mkdata/mkdata -j $(DATA_JOBS) Data

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-san build-data $(ARM64_BUILD)
