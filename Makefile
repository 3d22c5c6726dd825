# Two commands do everything on a fresh Debian or Ubuntu machine:
#   make run    build the demo and run it
#   make test   build and run every test
# Both install the Debian packages they need when these are missing.

.PHONY: run test build bench clean

run: build
	cd build && ./zembrolt

build:
	tools/ensure-packages.sh cmake make g++ pkg-config libsdl1.2-dev
	cmake -S . -B build
	cmake --build build -j "$$(nproc)" --target zembrolt

test:
	tools/test.sh

clean:
	rm -rf build build-sanitize

bench:
	tools/bench.sh
