# Entry points: `make demo` runs the program on the bundled example, `make test` runs every test.
PRESET ?= release
BUILD := build/$(PRESET)
FUZZ_SECONDS ?= 60
# WERROR=ON makes every compiler warning an error, as CI builds do.
WERROR ?= OFF
CONFIGURE = cmake -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) --preset

.PHONY: deps build demo test bench clean asan-build asan-test fuzz-build fuzz bench-whole format-check

deps:
	@scripts/install-deps.sh

build: deps
	$(CONFIGURE) $(PRESET)
	cmake --build --preset $(PRESET)

demo: build
	cd examples && ../$(BUILD)/signing-demo

test: build
	ctest --preset $(PRESET)

bench: build
	$(BUILD)/bench/signing-bench

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan-build: deps
	$(CONFIGURE) asan
	cmake --build --preset asan

asan-test: asan-build
	ctest --preset asan

# libFuzzer targets (clang), each run for FUZZ_SECONDS.
fuzz-build: deps
	$(CONFIGURE) fuzz
	cmake --build --preset fuzz

fuzz: fuzz-build
	tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Whole runs of the program against the floor: time, instructions, growth with the file's size.
bench-whole: build
	bench/whole_run.sh $(BUILD)

# The tree as .clang-format lays it out; lists every file that differs.
format-check: deps
	clang-format --dry-run --Werror $$(git ls-files 'src/*.[ch]pp' 'tests/*.[ch]pp' 'bench/*.[ch]pp')

clean:
	rm -rf build
