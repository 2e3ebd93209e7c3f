#!/usr/bin/env bash
# The long form of the delivery chaos test: quillmere-cli run killed at random moments, 100 rounds
# of 10 kills each by default, then every round run to completion and checked against the blog's
# own record; once for every service (WordPress, Mastodon, Ghost, Micropub), or for the ones named.
# Usage: scripts/chaos.sh [ROUNDS] [KILLS-PER-ROUND] [SEED] [SERVICE...]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=build/ci/src/cli/quillmere-cli
[ -x "$cli" ] || { cmake --preset ci >/dev/null && cmake --build --preset ci --target quillmere-cli; }
rounds=${1:-100} kills=${2:-10} seed=${3:-1}
shift $(($# < 3 ? $# : 3))
services=("$@")
[ ${#services[@]} -gt 0 ] || services=(wordpress mastodon ghost micropub)
status=0
for s in "${services[@]}"; do
    python3 tests/chaos/delivery_chaos.py --cli "$cli" --service "$s" --rounds "$rounds" --kills "$kills" \
        --seed "$seed" || status=1
done
exit $status
