#!/usr/bin/env bash
# Installs the Debian packages Quillmere needs, skipping what is there: quiet and idempotent.
# Usage: scripts/deps.sh [build|test]
set -euo pipefail

build=(cmake ninja-build g++ ccache pkg-config python3
       qt6-base-dev qt6-tools-dev qt6-l10n-tools libcurl4-openssl-dev libsqlite3-dev libsodium-dev nlohmann-json3-dev zlib1g-dev libxml2-dev libgumbo-dev)
# The end-to-end tests' own WordPress (tests/e2e/wordpress/wp.sh); installing starts no service
# that the tests use: they run private copies on 127.0.0.1.
wordpress=(wordpress mariadb-server mariadb-client php-fpm php-mysql php-xml nginx)
test=(qt6-translations-l10n libgtest-dev googletest libbenchmark-dev openssl groff-base zsh dpkg-dev fakeroot lintian appstream clang-tidy libxml2-utils xvfb xauth)

want=("${build[@]}")
if [ "${1:-build}" = test ]; then
  want+=("${test[@]}" "${wordpress[@]}")
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
log=$(mktemp)
if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
