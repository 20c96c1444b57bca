# The two commands of the README. Both install what is missing first.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test check bench clean

# run, test and check work on the development tree, which trusts the stand-in service's CA and the
# test update key of its build directory (QUIB_DEV_TRUST). check turns it on as well so that it and
# test share one configuration of $(BUILD). Set for a target, it reaches configure through build, and
# it stays a separate word from CMAKE_FLAGS, which callers such as .ci/run set on the command line.
DEV_TRUST_FLAGS :=
run test check: DEV_TRUST_FLAGS := -DQUIB_DEV_TRUST=ON

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(DEV_TRUST_FLAGS) $(CMAKE_FLAGS)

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
