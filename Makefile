# The two everyday commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PREFIX ?= /usr/local

.PHONY: all build run test install clean test-sanitize fuzz fuzz-build fuzz-corpus windows test-windows format format-check test-r check-r test-python test-packages

all: build

# The program alone: a compiler and CMake are all it needs.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target mcspectra

# Runs the program on the bundled example, in the folder of its data file.
run: build
	cd examples && ../$(BUILD)/mcspectra Position

# The program and its tests (GoogleTest).
test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The program and its manual page under PREFIX (bin/, share/man/man1/).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

# Tests again with AddressSanitizer and UndefinedBehaviorSanitizer; any
# report fails.
SANFLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
test-sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMCSPECTRA_TESTS=ON \
	  -DCMAKE_CXX_FLAGS="$(SANFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANFLAGS)"
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=exitcode=86:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The fuzz target (clang with libFuzzer), for FUZZ_SECONDS seconds. New
# inputs go to build-fuzz/corpus; the seeds in tests/fuzz/corpus are read.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all
fuzz-build:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DMCSPECTRA_TESTS=OFF -DMCSPECTRA_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build build-fuzz -j $(JOBS) --target fuzz_input

fuzz: fuzz-build
	mkdir -p build-fuzz/corpus
	build-fuzz/tests/fuzz/fuzz_input -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=4096 build-fuzz/corpus tests/fuzz/corpus

# Every seed once through the instrumented target.
fuzz-corpus: fuzz-build
	build-fuzz/tests/fuzz/fuzz_input -runs=1 tests/fuzz/corpus/*

# The Windows console program, cross-compiled with MinGW-w64 (static), and
# its tests under Wine: the unit tests, then the program's screens.
windows:
	cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DMCSPECTRA_TESTS=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build build-windows -j $(JOBS) --target mcspectra mcspectra_tests

test-windows: windows build
	tests/windows/run.sh build-windows

# The packages over the engine. The R package (r/) installed into
# $(BUILD)/r-lib, then its testthat tests; R CMD check on its tarball.
# The Python package (python/) built in place with Debian's Python, then
# its pytest tests. Then the same tables through the program, R and Python
# under one seed: the same JSON figures (tests/packages/compare.py).
RLIB = $(BUILD)/r-lib
PYTHON ?= /usr/bin/python3
test-r:
	mkdir -p $(RLIB)
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL -l $(RLIB) r
	cd r/tests && R_LIBS=$(abspath $(RLIB)) Rscript testthat.R

check-r:
	cd r && ./configure
	rm -rf $(BUILD)/r-check && mkdir -p $(BUILD)/r-check
	cd $(BUILD)/r-check && R CMD build $(CURDIR)/r && \
	  MAKEFLAGS=-j$(JOBS) R_LIBS=$(abspath $(RLIB)) _R_CHECK_FORCE_SUGGESTS_=false \
	  R CMD check --no-manual mcspectra_*.tar.gz

test-python:
	cd python && $(PYTHON) setup.py -q build_ext --inplace -j $(JOBS)
	cd python && $(PYTHON) -m pytest -q tests

test-packages: build test-r test-python
	$(PYTHON) tests/packages/compare.py $(BUILD)/mcspectra $(RLIB)

# The code as the repository's .clang-format has it: `make format` writes
# it so, `make format-check` fails (and names the files) where it is not.
SOURCES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
format:
	clang-format -i $(SOURCES)
format-check:
	@bad=0; for f in $(SOURCES); do \
	  clang-format --dry-run -Werror $$f >/dev/null 2>&1 || { echo "not formatted: $$f"; bad=1; }; \
	done; exit $$bad
