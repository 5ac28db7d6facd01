# Entry points: `make demo` runs the program on the bundled example, `make test` runs every test.
PRESET ?= release
BUILD := build/$(PRESET)

.PHONY: deps build demo test bench clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

demo: build
	cd examples && ../$(BUILD)/signing-demo

test: build
	ctest --preset $(PRESET)

bench: build
	$(BUILD)/bench/signing-bench

clean:
	rm -rf build
