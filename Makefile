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

# make install    build, then install both programs and the manual page under PREFIX
#                 (default /usr/local) through CMake's install rules; DESTDIR=DIR stages the
#                 whole tree under DIR
# make uninstall  remove those files again (give the same PREFIX and DESTDIR)
PREFIX ?= /usr/local
INSTALLED = bin/mox bin/mox_x86_64i share/man/man1/mox.1 share/man/man1/mox_x86_64i.1
.PHONY: install uninstall

install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

uninstall:
	rm -f $(addprefix '$(DESTDIR)$(PREFIX)'/,$(INSTALLED))
