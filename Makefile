# Two commands for a newcomer: `make demo` and `make test`.
# Everything goes through CMake + Ninja; this file only picks folders and flags.

SANITIZE ?= 0
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-asan
CMAKE_SAN := -DBRN_SANITIZE=ON
else
BUILD_DIR ?= build
CMAKE_SAN := -DBRN_SANITIZE=OFF
endif

# Without a screen, tests that open windows run under a virtual X server.
ifeq ($(DISPLAY),)
XRUN := xvfb-run -a -s "-screen 0 1280x1024x24"
else
XRUN :=
endif

.PHONY: all deps configure build test demo bench fuzz clean

all: build

deps:
	@sh scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_SAN) -DBRN_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && SDL_AUDIODRIVER=dummy $(XRUN) ctest --output-on-failure -j $(JOBS)

# The demo game in a window; without a screen it plays DEMO_FRAMES frames
# under Xvfb and leaves the last one as DEMO_SHOT.
DEMO_FRAMES ?= 120
DEMO_SHOT ?= $(CURDIR)/$(BUILD_DIR)/demo-screenshot.png
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target brennac-player demo_game
ifeq ($(DISPLAY),)
	@rm -f $(DEMO_SHOT)
	@cd $(BUILD_DIR)/demo && SDL_AUDIODRIVER=dummy $(XRUN) ../src/player/brennac-player -w -fr $(DEMO_FRAMES) -ss $(DEMO_SHOT) game.brn
	@test -s $(DEMO_SHOT) && echo "Screenshot of the demo: $(DEMO_SHOT)"
else
	@cd $(BUILD_DIR)/demo && ../src/player/brennac-player -w game.brn
endif

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRN_TESTS=OFF -DBRN_BENCH=ON >/dev/null
	@$(XRUN) cmake --build build-bench -j $(JOBS) --target run_benchmarks

FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRN_TESTS=OFF -DBRN_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@# Each target starts from its own corpus, its seed inputs (made at build
	@# time by the project's writers) and its dictionary, where it has them.
	@for f in build-fuzz/fuzz/fuzz_*; do \
		[ -x "$$f" ] || continue; \
		n=$$(basename $$f); t=$${n#fuzz_}; \
		seeds=build-fuzz/fuzz/seeds/$$t; [ -d $$seeds ] || seeds=; \
		dict=; [ -f fuzz/$$t.dict ] && dict=-dict=fuzz/$$t.dict; \
		echo "== $$f"; mkdir -p build-fuzz/corpus/$$n; \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
		$$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 $$dict build-fuzz/corpus/$$n $$seeds || exit 1; \
	done

clean:
	rm -rf build build-asan build-bench build-fuzz
