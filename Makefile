# The two commands of the quick start (`make run`, `make test`) and a few more.
# Every target installs what is missing first, so a fresh Debian 12 machine needs nothing else.

# Each build folder and its flags are written once, in CMakePresets.json: default, asan, fuzz.
BUILD      := build
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build run test test-fast test-asan fuzz bench install clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	@cmake --preset default >/dev/null

configure: deps $(BUILD)/build.ninja

build: configure
	@scripts/quiet-build.sh $(BUILD) $(JOBS)

run: build
	@scripts/run-vyn.sh $(BUILD)/src/app/vyn

# Every test: the sanitizer build of the suite, a short bounded fuzz run, then the suite itself,
# so that ctest's summary line ends the output.
test: build
	@scripts/test-all.sh $(JOBS)

test-fast: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/bench-all.sh $(BUILD)

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

clean:
	@rm -rf build build-asan build-fuzz
