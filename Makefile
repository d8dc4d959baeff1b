# make run   install what is missing, build, run mox on the bundled example
# make test  install what is missing, build, run every test
BUILD ?= build
JOBS ?= 2

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/mox -i examples/lorenz.txt -m 3 -t 5 -e 2.4

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Benchmarks: never part of the tests.  PLAIN_MAX bounds the N of the all-pairs reference.
PLAIN_MAX ?= 20000
bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DMOX_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target mox mox_gen mox_bench
	$(BUILD)/bench/mox_bench --plain-max $(PLAIN_MAX)
	bench/process.sh $(BUILD)
