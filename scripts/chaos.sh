#!/usr/bin/env bash
# The long form of the delivery chaos test: quillmere-cli run killed at random moments, 100 rounds
# of 10 kills each by default, then every round run to completion and checked against the blog's
# own record. Usage: scripts/chaos.sh [ROUNDS] [KILLS-PER-ROUND] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=build/ci/src/cli/quillmere-cli
[ -x "$cli" ] || { cmake --preset ci >/dev/null && cmake --build --preset ci --target quillmere-cli; }
exec python3 tests/chaos/delivery_chaos.py --cli "$cli" --rounds "${1:-100}" --kills "${2:-10}" --seed "${3:-1}"
