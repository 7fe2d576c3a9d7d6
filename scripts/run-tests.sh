#!/usr/bin/env bash
# Runs every test suite against the `test` build, and the package test against the release
# package. Called by `make test` after both are built.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s\n' "$*"; }

step "TypeScript type check"
npm run --silent typecheck

step "ESLint"
npm run --silent lint

step "Bundle size (Brotli budget)"
bench/bundle-size

step "UI unit tests (Vitest)"
npm run --silent test:unit

step "C++ tests (CTest)"
# The window tests need a display; one throwaway X server serves the whole run.
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --preset test -j2

step "C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer (CTest)"
# The same suites against the asan build (`make build-asan`); the preset carries the sanitizer
# options and the leak suppressions for the toolkit's own allocations.
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --preset asan -j2

step "Substitute agent under ThreadSanitizer (CTest, tsan build)"
# Its many worker threads and the ticker share the simulation; `make test` builds it first.
ctest --preset tsan -j2

step "Debian package (release build)"
# `make test` builds it first (make package).
debs=(build/release/velumo-dashboard_*.deb)
e2e/package/package.test.sh "${debs[-1]}"

if [[ -f e2e/run.mjs ]]; then
  step "Browser tests (Chromium)"
  npm run --silent test:e2e
fi

step "All test suites passed"
