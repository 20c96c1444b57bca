# The two commands of the README. Both install what is missing first.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test check bench clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-dev $(BUILD)

test: build
	@bash scripts/run-tests $(BUILD)

# clang-format, clang-tidy (over the build's compile_commands.json), tsc and the TypeScript linter.
check: build
	@JOBS=$(JOBS) bash scripts/check $(BUILD)

clean:
	rm -rf $(BUILD) dist

# Benchmarks (not part of the tests): installs what they need, builds into build-bench, prints ratios.
bench:
	@bash scripts/bench build-bench
