# Two commands for a newcomer: `make demo` and `make test`.
# Everything goes through CMake + Ninja; this file only picks folders and flags.

SANITIZE ?= 0
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

# CLANG=1 builds with clang in build folders of their own (build-clang, ...).
ifeq ($(CLANG),1)
BUILD_PREFIX := build-clang
CMAKE_CC := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
else
BUILD_PREFIX := build
CMAKE_CC :=
endif

ifeq ($(SANITIZE),1)
BUILD_DIR ?= $(BUILD_PREFIX)-asan
CMAKE_SAN := -DBRN_SANITIZE=ON
else ifeq ($(TSAN),1)
# ThreadSanitizer: the suites whose code runs threads (pictures, sound,
# video, the player), in a build folder of their own.
BUILD_DIR ?= $(BUILD_PREFIX)-tsan
CMAKE_SAN := -DBRN_SANITIZE=OFF -DBRN_TSAN=ON
# test_store brings the fake store libraries the player suite loads.
TEST_TARGETS := --target test_graphics test_audio test_media test_player test_store
TEST_SELECT := -R '^test_(graphics|audio|media|player(_part[0-9]+|_apart)?)$$'
else
BUILD_DIR ?= $(BUILD_PREFIX)
CMAKE_SAN := -DBRN_SANITIZE=OFF
endif

# WERROR=1 makes every compiler warning an error (CI builds so).
ifeq ($(WERROR),1)
CMAKE_WERROR := -DBRN_WERROR=ON
else
CMAKE_WERROR := -DBRN_WERROR=OFF
endif

# LINE_TABLES=1: line tables (-g1) in place of full debug information, as
# the test suites have anyway; the libraries compile faster (CI's clang build).
ifeq ($(LINE_TABLES),1)
CMAKE_DEBUG := -DBRN_LINE_TABLES=ON
else
CMAKE_DEBUG := -DBRN_LINE_TABLES=OFF
endif

# Without a screen, tests that open windows run under a virtual X server.
ifeq ($(DISPLAY),)
XRUN := xvfb-run -a -s "-screen 0 1280x1024x24"
else
XRUN :=
endif

.PHONY: all deps configure build test test-clang demo tools reference package bench fuzz clean

all: build

# What the tests' build folder needs (scripts/install-deps.sh names the needs).
deps:
	@sh scripts/install-deps.sh test

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_CC) $(CMAKE_SAN) $(CMAKE_WERROR) $(CMAKE_DEBUG) -DBRN_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) $(TEST_TARGETS)

# The tests draw on X (Xvfb without a screen), also in a Wayland session;
# the player's own order, Wayland first, has a test of its own.
test: build
	@cd $(BUILD_DIR) && env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy $(XRUN) \
		ctest --output-on-failure -j $(JOBS) $(TEST_SELECT)

# The same build and tests with clang, in build-clang/.
test-clang:
	@$(MAKE) --no-print-directory test CLANG=1

# The tools the README shows, into $(BUILD_DIR)/tools.
TOOLS := brennac-player brn-build-game brn-extract-game brn-ship-game brn_waysystem brn_zorbel_check brn-debug-peer
tools: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(TOOLS)

# docs/reference.md written again from the code (a test fails while it differs).
reference: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target brn-reference
	@$(BUILD_DIR)/tools/brn-reference $(CURDIR) $(CURDIR)/docs/reference.md

# The demo game in a window (settings and savegames in $(DEMO_RUN)-play).
# Without a screen it plays the demo's scripted session under Xvfb, checks
# it and leaves its screenshots and logs in DEMO_RUN; each player run is
# bounded by DEMO_FRAMES frames, raised to what the session needs.
DEMO_FRAMES ?= 1200
DEMO_RUN ?= $(CURDIR)/$(BUILD_DIR)/demo-run
demo: configure
ifeq ($(DISPLAY),)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target brennac-player demo_game brn-demo-run
	@$(XRUN) $(BUILD_DIR)/tests/demo/brn-demo-run $(CURDIR)/$(BUILD_DIR)/src/player/brennac-player \
		$(CURDIR)/$(BUILD_DIR)/demo $(DEMO_RUN) $(DEMO_FRAMES)
else
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target brennac-player demo_game
	@cd $(BUILD_DIR)/demo && ../src/player/brennac-player -w -sp $(DEMO_RUN)-play game.brn
endif

# The Debian package of the player, the tools and the demo, made by CPack in a
# folder of its own without the tests: $(PACKAGE_DIR)/brennac_<version>_<arch>.deb.
PACKAGE_DIR ?= build-package
package:
	@sh scripts/install-deps.sh package
	@cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBRN_TESTS=OFF >/dev/null
	@cmake --build $(PACKAGE_DIR) -j $(JOBS) --target package

bench:
	@sh scripts/install-deps.sh bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRN_TESTS=OFF -DBRN_BENCH=ON >/dev/null
	@$(XRUN) cmake --build build-bench -j $(JOBS) --target run_benchmarks

FUZZ_SECONDS ?= 60
fuzz:
	@sh scripts/install-deps.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRN_TESTS=OFF -DBRN_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@# Each target starts from its own corpus, its seed inputs (made at build
	@# time by the project's writers) and its dictionary, where it has them,
	@# with the libFuzzer options its line "// libfuzzer: ..." names.
	@for f in build-fuzz/fuzz/fuzz_*; do \
		[ -x "$$f" ] || continue; \
		n=$$(basename $$f); t=$${n#fuzz_}; \
		seeds=build-fuzz/fuzz/seeds/$$t; [ -d $$seeds ] || seeds=; \
		dict=; [ -f fuzz/$$t.dict ] && dict=-dict=fuzz/$$t.dict; \
		opts=$$(sed -n 's|^// libfuzzer: *||p' fuzz/$$t.cpp); \
		echo "== $$f $$opts"; mkdir -p build-fuzz/corpus/$$n; \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
		$$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 $$opts $$dict build-fuzz/corpus/$$n $$seeds || exit 1; \
	done

clean:
	rm -rf build build-asan build-tsan build-clang build-clang-asan build-clang-tsan build-bench build-fuzz build-package
