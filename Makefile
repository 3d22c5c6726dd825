# SPDX-License-Identifier: MIT
# Two commands do everything on a fresh Debian or Ubuntu machine:
#   make run    build the demo and run it
#   make test   build and run every test
# and one more makes the Debian package:
#   make deb    build build/zembrolt_<version>_<arch>.deb
# Each installs the Debian packages it needs when these are missing; any
# SDL 1.2 development package will do (classic SDL or sdl12-compat).

.PHONY: run test build deb bench clean

run:
	$(if $(DISPLAY)$(WAYLAND_DISPLAY)$(SDL_VIDEODRIVER),,$(error make run: Zembrolt needs a display; run it from a desktop, or in a virtual X server with tools/with-xvfb.sh 640x480 make run, or choose SDL's video driver, e.g. SDL_VIDEODRIVER=dummy for no window))
	$(MAKE) --no-print-directory build
	cd build && ./zembrolt

build:
	tools/ensure-packages.sh cmake make g++ pkg-config
	tools/ensure-sdl.sh
	cmake -S . -B build
	cmake --build build -j "$$(nproc)" --target zembrolt

deb:
	tools/ensure-packages.sh cmake make g++ pkg-config dpkg-dev
	tools/ensure-sdl.sh
	cmake -S . -B build
	cmake --build build -j "$$(nproc)" --target zembrolt zembrolt_docs
	cd build && umask 022 && cpack -G DEB

test:
	tools/test.sh

clean:
	rm -rf build build-sanitize

bench:
	tools/bench.sh
