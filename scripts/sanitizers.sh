#!/usr/bin/env bash
# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the core (threads:
# worker, scheduler, harvest, ledger, log sinks, data mutex) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
export CTEST_OUTPUT_ON_FAILURE=1
# The peers' own self-tests, the WordPress smoke test and the fuzzers' short runs exercise no
# Quillmere code that the plain run does not.
peers_only='e2e_xmlrpc_peer_selftest|e2e_wordpress_smoke|e2e_wordpress_site_test|fuzz_short|package_test'
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j2 -E "$peers_only"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -j2 -E "$peers_only"
