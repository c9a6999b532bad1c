#!/bin/sh
# A stand-in for tarvesk-dev in the test of tools/compare-bench: answers
# "bench DEPTH" with the benchmark's last line, a different speed on each
# call. The calls are counted in the file named by FAKE_BENCH_COUNTER; the
# program under test runs OLD and NEW alternately, so OLD gets the odd
# calls (300, 100, 200) and NEW the even ones (800, 400, 600).
count=$(cat "$FAKE_BENCH_COUNTER" 2>/dev/null || echo 0)
count=$((count + 1))
echo "$count" >"$FAKE_BENCH_COUNTER"
set -- 300 800 100 400 200 600
shift $(((count - 1) % 6))
echo "position 1 nodes 812230"
echo "bench 812230 $1"
