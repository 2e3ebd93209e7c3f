#!/bin/sh
# The short fuzz step of ctest: builds the fuzzers with clang (the fuzz preset) in their own
# tree and runs each for a few seconds over its seed corpus.
#   ctest_fuzz.sh SOURCE_DIR BUILD_TREE SECONDS
# Exits 77 (reported as skipped) when clang or its fuzzer runtime is missing.
set -u
src=$1 tree=$2 seconds=$3
mkdir -p "$tree"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzz step skipped"; exit 77
fi
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$tree/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$tree/probe.cpp" -o "$tree/probe" >"$tree/probe.log" 2>&1; then
  echo "clang's fuzzer runtime is missing (libclang-rt-14-dev): fuzz step skipped"; cat "$tree/probe.log"; exit 77
fi

# Objects of the fuzz preset tree are shared through ccache wherever the tree lies.
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$src"
cd "$src" || exit 1
cmake --preset fuzz -B "$tree" >"$tree/configure.log" 2>&1 || { cat "$tree/configure.log"; exit 1; }
cmake --build "$tree" --target fuzzers -j2 >"$tree/build.log" 2>&1 || { tail -n 60 "$tree/build.log"; exit 1; }
rm -rf "$tree/run"
QM_FUZZ_WORK=$tree/run "$src/fuzz/run.sh" "$seconds" "$tree/fuzz"
