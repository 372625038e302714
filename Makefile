# Tarnix Browser: make run | make test | make bench
BUILD ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19
FUZZ_SECONDS ?= 30
CMAKE_FLAGS ?=
JOBS ?= $(shell scripts/jobs)

.PHONY: setup check-modules build build-asan build-tsan build-fuzz run test test-native test-asan test-tsan test-shell fuzz bench screenshot clean

setup:
	@scripts/setup

# No module under src/ includes a module above it.
check-modules:
	@scripts/check_module_order

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: setup
	@cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNIX_SANITIZE=ON \
	  -DTARNIX_BENCH=OFF -DTARNIX_GTK=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)

build-tsan: setup
	@cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIX_TSAN=ON \
	  -DTARNIX_BENCH=OFF -DTARNIX_GTK=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_TSAN) -j $(JOBS) --target test_util

build-fuzz: setup
	@cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DTARNIX_FUZZ=ON -DTARNIX_BENCH=OFF -DTARNIX_GTK=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers

# Each fuzzer runs for FUZZ_SECONDS on its own growing corpus; a finding fails the run.
# tests/fuzz/<name>.dict and tests/fuzz/seeds/<name>/ are used when they exist.
fuzz: build-fuzz
	@for f in $(BUILD_FUZZ)/fuzz_*; do \
	  case $$f in *.log|*-crash-*|*-leak-*|*-timeout-*|*-oom-*) continue;; esac; \
	  [ -f $$f ] && [ -x $$f ] || continue; \
	  name=$$(basename $$f); mkdir -p $(BUILD_FUZZ)/corpus/$$name; \
	  extra=""; base=$${name#fuzz_}; \
	  [ -f tests/fuzz/$$base.dict ] && extra="-dict=tests/fuzz/$$base.dict"; \
	  [ -d tests/fuzz/seeds/$$base ] && extra="$$extra tests/fuzz/seeds/$$base"; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  if ! $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 \
	      -artifact_prefix=$(BUILD_FUZZ)/$$name- $(BUILD_FUZZ)/corpus/$$name $$extra >$(BUILD_FUZZ)/$$name.log 2>&1; then \
	    tail -n 60 $(BUILD_FUZZ)/$$name.log; exit 1; fi; \
	  tail -n 1 $(BUILD_FUZZ)/$$name.log; \
	done

run: build
	@$(BUILD)/tarnix-browser

# The browser tests run on the real core when $(BUILD) has tarnix-e2e-host (make build).
test-shell: setup
	@if [ -f shell/package.json ]; then cd shell && npm run --silent build && \
	  TARNIX_E2E_HOST=$(abspath $(BUILD))/tarnix-e2e-host npm test --silent; fi

test-asan: build-asan
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

# The threaded primitives under ThreadSanitizer.
test-tsan: build-tsan
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD_TSAN) --output-on-failure -R '^util$$'

test-native: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The module order first, then the main build (the shell page's browser tests use its host), the shell page, the
# sanitizer runs and the fuzzers next, CTest's summary of the main build last.
test: check-modules build test-shell test-asan test-tsan fuzz test-native

# The real program under Xvfb with a few loopback pages in its tabs, drawn into $(BUILD)/screenshot.png.
screenshot: build
	@TARNIX_SCREENSHOT=$(abspath $(BUILD))/screenshot.png tests/gtk/under_xvfb.sh $(BUILD)/test_gtk \
	  --gtest_also_run_disabled_tests --gtest_filter=Program.DISABLED_Screenshot
	@echo "screenshot: $(BUILD)/screenshot.png"

# The benchmark programs, then the cold start and memory against GNOME Web (its own setup
# installs GNOME Web and Xvfb; BENCH_RUNS runs each). Every program runs under a private
# Xvfb display: those that drive the desktop engine (shields) need one. The tab benchmarks
# switch among BENCH_TABS restored tabs over BENCH_WORKSPACES workspaces (the active one's
# are loaded) and measure the tree with BENCH_TAB_COUNTS loaded tabs.
BENCH_RUNS ?= 5
BENCH_TABS ?= 200
BENCH_WORKSPACES ?= 4
BENCH_TAB_COUNTS ?= 1,10,50
bench: build
	@bench/cold_start/setup
	@for b in $(BUILD)/bench_*; do echo "== $$b"; \
	  xvfb-run -a -s "-screen 0 1920x1080x24" env GTK_A11Y=none $$b || exit 1; done
	@echo "== cold start"
	@xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- python3 bench/cold_start/run.py \
	  $(BUILD)/tarnix-browser $(BUILD)/cold_start_seed $(BENCH_RUNS)
	@echo "== tab switching"
	@xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- python3 bench/tabs/run.py switch \
	  $(BUILD)/tarnix-browser $(BUILD)/tabs_seed $(BENCH_TABS) $(BENCH_WORKSPACES)
	@echo "== memory as tabs grow"
	@xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- python3 bench/tabs/run.py memory \
	  $(BUILD)/tarnix-browser $(BUILD)/tabs_seed $(BENCH_TAB_COUNTS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
