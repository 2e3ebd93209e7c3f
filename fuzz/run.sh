#!/bin/sh
# Runs each fuzzer for a bounded time over a scratch copy of its seed corpus.
#   fuzz/run.sh SECONDS [FUZZER_DIR] [FUZZER...]
# FUZZER_DIR defaults to build/fuzz/fuzz (cmake --preset fuzz && cmake --build --preset fuzz).
# Crashing inputs are kept in $QM_FUZZ_WORK/artifacts (default: a new temporary folder);
# the exit status is non-zero when any fuzzer failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:?usage: run.sh SECONDS [FUZZER_DIR] [FUZZER...]}
bindir=${2:-$here/../build/fuzz/fuzz}
[ $# -ge 2 ] && shift 2 || shift $#
fuzzers=${*:-"fuzz_html_parser fuzz_html_to_text fuzz_links fuzz_url fuzz_post_texts fuzz_project_file fuzz_settings fuzz_feed fuzz_opml fuzz_robots fuzz_sitemap fuzz_exclude fuzz_publish_answer fuzz_import_lines fuzz_token_answer fuzz_loopback_request fuzz_http_head fuzz_service_answers fuzz_ledger fuzz_http_client fuzz_main_text"}
work=${QM_FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/qm-fuzz-XXXXXX")}
mkdir -p "$work/artifacts"

status=0
for name in $fuzzers; do
  bin=$bindir/$name
  if [ ! -x "$bin" ]; then
    echo "$name: MISSING ($bin)"; status=1; continue
  fi
  corpus=$work/corpus/$name
  mkdir -p "$corpus"
  log=$work/$name.log
  # A dictionary of the format's words, where the target has one.
  dict=
  [ -f "$here/dict/$name.dict" ] && dict=-dict=$here/dict/$name.dict
  # These two keep state from one input to the next (one HTTP client and its connections; what
  # the project code remembers about files it loaded), so many inputs end with more mallocs than
  # frees and libFuzzer would scan for leaks after each: several times the work. Their leaks are
  # reported when the run ends instead, which fails it all the same.
  leaks=
  case $name in fuzz_http_client|fuzz_project_file) leaks=-detect_leaks=0 ;; esac
  # New inputs go to the scratch corpus; the seeds in the tree are only read.
  "$bin" "$corpus" "$here/corpus/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" $dict $leaks >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ $rc -eq 0 ]; then
    echo "$name: ok, ${execs:-?} executions in ${seconds}s"
  else
    echo "$name: FAILED (exit $rc), log $log"; tail -n 40 "$log"; status=1
  fi
done
echo "work folder: $work"
exit $status
