# make run             install what is missing, build mox only, run it on the bundled example
# make test            install what is missing, build everything, run every test
# make check-sanitize  the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# make check-tsan      the threaded scan's tests and whole runs under ThreadSanitizer
# make fuzz            build the libFuzzer targets (clang) and run each for FUZZ_SECONDS
# make bench           the benchmarks, ending with the public speed test (SPEEDTEST_MAX=N
#                      bounds its lengths)
BUILD ?= build
JOBS ?= 2

.PHONY: all deps configure build programs run test check-sanitize check-tsan fuzz bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target mox mox_x86_64i

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target mox
	$(BUILD)/mox -i examples/lorenz.txt -m 3 -t 5 -e 2.4

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

# A debug build (assertions on) at -O1, every test of both flavours; the first report of
# either sanitizer ends the program that made it, and so fails its test.
SANITIZE_BUILD ?= build-sanitize
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
check-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DMOX_SANITIZE=ON >/dev/null
	@$(SANITIZER_ENV) cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The tests that run the scan on several threads, and whole runs of mox (on every CPU), built
# with ThreadSanitizer; its first report ends the program that made it, and so fails its test.
TSAN_BUILD ?= build-tsan
TSAN_TESTS = '^mox\.(Analyse|Parts|FastScan|ColumnRuns|Cli|Windows|LongOptions|ThresholdForRate|Profile|RunJob|EmbeddingEstimate|Embedding|EmbeddingNeighbours|KdTree|Surrogates|Reading|Picture|Png)\.'
check-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DMOX_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target mox mox_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R $(TSAN_TESTS)

# Coverage-guided fuzzing: each target runs FUZZ_SECONDS from its committed seeds
# (fuzz/corpus/<target>/); what it finds stays in $(FUZZ_BUILD).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang++; installing it"; \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang; }
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DMOX_FUZZ=ON -DMOX_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_datafile fuzz_options fuzz_run fuzz_run_x86_64i
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Benchmarks: never part of the tests.  The estimate of the embedding is timed on 10^5 and
# 10^6 values of the Lorenz series, the surrogates on 10^4 and 10^6.  PLAIN_MAX bounds the N of the all-pairs reference;
# where the Python module is built, rqa() is timed against the program and the memory of
# recurrence_matrix() and recurrence_points() per point is measured; where mox_mpi is
# built, 2 ranks of one thread against 1 rank of two (N = 200000, or 10^6 with MILLION=1).
# The picture (bench/picture.sh): an overview of N = 10^6 (PICTURE_N=N for another) against the
# plain analysis, and the time a picture of 8192 vectors cell by cell adds.
# Last, the community's public speed test (bench/speedtest.sh: the Roessler series at the
# published lengths up to SPEEDTEST_MAX, timed beside the published tools, values checked
# against the published ones; it installs python3-scipy for the series when missing).
PLAIN_MAX ?= 20000
SPEEDTEST_MAX ?= 946303
bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DMOX_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target mox mox_gen mox_bench mox_allpairs mox_bench_estimate mox_bench_surrogates
	@if cmake --build $(BUILD) --target help | grep -qw mox_mpi; then cmake --build $(BUILD) -j $(JOBS) --target mox_mpi; fi
	$(BUILD)/bench/mox_bench --plain-max $(PLAIN_MAX)
	$(BUILD)/bench/mox_bench_estimate 1000000
	$(BUILD)/bench/mox_bench_surrogates
	bench/process.sh $(BUILD)
	bench/extensions.sh $(BUILD)
	bench/picture.sh $(BUILD)
	bench/reading.sh $(BUILD)
	@if [ -x $(BUILD)/mox_mpi ]; then N=$${N:-$$([ "$${MILLION:-0}" = 1 ] && echo 1000000 || echo 200000)} bench/mpi.sh $(BUILD); fi
	@if [ -f $(BUILD)/python/interpreter ]; then cmake --build $(BUILD) -j $(JOBS) --target mox_python mox_python_x86_64i && \
	  PYTHONPATH=$(BUILD)/python "$$(cat $(BUILD)/python/interpreter)" bench/python_rqa.py $(BUILD) && \
	  "$$(cat $(BUILD)/python/interpreter)" bench/python_points.py $(BUILD); fi
	SPEEDTEST_MAX=$(SPEEDTEST_MAX) bench/speedtest.sh $(BUILD)

# make install    build, then install both programs, the manual page and the Python package
#                 under PREFIX (default /usr/local; the package moxrqa in lib/python3.X/dist-packages,
#                 where the system's Python looks) through CMake's install rules; DESTDIR=DIR
#                 stages the whole tree under DIR
# make uninstall  remove those files again (give the same PREFIX and DESTDIR)
PREFIX ?= /usr/local
INSTALLED = bin/mox bin/mox_x86_64i bin/mox_mpi share/man/man1/mox.1 share/man/man1/mox_x86_64i.1 \
            lib/python3*/dist-packages/moxrqa
.PHONY: install uninstall

install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

uninstall:
	rm -rf $(addprefix '$(DESTDIR)$(PREFIX)'/,$(INSTALLED))
