# Thin wrapper around CMake.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
# More settings for the configure steps of build, render and test, such as
# CMAKE_FLAGS=-DPELLAR_WERROR=ON.
CMAKE_FLAGS ?=

.PHONY: all build render test bench fuzz clean

all: build

# Everything, the tests included (they need GoogleTest).
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPELLAR_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Builds the program alone and renders the example scene into example.bmp;
# the tests are left out of the configure, so GoogleTest is not needed.
render:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPELLAR_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target Pellar
	./$(BUILD)/Pellar scenes/example.scn example.bmp

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPELLAR_BENCH=ON -DPELLAR_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

# The libFuzzer harnesses (fuzz/), built with clang in their own folder; the
# normal build is untouched. fuzz/run.sh replays and runs them.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
		-DPELLAR_FUZZ=ON -DPELLAR_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz
