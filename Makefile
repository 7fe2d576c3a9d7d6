# The two commands of the README: `make run` and `make test`. Both install what they need.
.PHONY: deps ui build-test build-tsan build-asan build-demo build-release package test run bench screenshots clean

deps:
	scripts/install-deps.sh

ui: deps
	npm run build

build-test: ui
	cmake --preset test
	cmake --build --preset test -j$$(nproc)

# The test build again under AddressSanitizer and UndefinedBehaviorSanitizer: the C++ tests run here.
build-asan: ui
	cmake --preset asan
	cmake --build --preset asan -j$$(nproc)

# The substitute agent and its tests under ThreadSanitizer; needs no UI build.
build-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j$$(nproc)

build-demo: ui
	cmake --preset demo
	cmake --build --preset demo -j$$(nproc)

build-release: ui
	cmake --preset release
	cmake --build --preset release -j$$(nproc)

# The Debian package of the release build: build/release/velumo-dashboard_<version>_<arch>.deb
package: build-release
	cd build/release && cpack -G DEB

test: build-test build-asan build-tsan package
	scripts/run-tests.sh

run: build-demo
	scripts/run-demo.sh

bench: ui
	bench/bundle-size

# The README's pictures, from the demo build's real window: docs/screenshots/*.png
screenshots: build-demo
	scripts/screenshots.sh

clean:
	rm -rf build dist
