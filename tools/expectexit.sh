#!/bin/sh
# expectexit.sh CODE PROGRAM [ARGUMENT...]: runs PROGRAM and fails unless it
# exits with CODE. A sanitizer's report ends the program with an exit code of
# its own (86 here) and a signal shows as 128 plus its number, so neither
# passes for the tool's own failure. The mismatch line is what the tests'
# FAIL_REGULAR_EXPRESSION looks for: CTest ignores the exit code of a test
# that is judged by its output.
want=$1
shift
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  eval "cur=\${$v}"
  export "$v=${cur:+$cur:}exitcode=86"
done
"$@"
got=$?
if [ "$got" -ne "$want" ]; then
  echo "expectexit: $1 ended with status $got, not $want"
  exit 1
fi
exit 0
