#!/bin/sh
# Runs a command and prints its output on one line, words single-spaced (as
# CMake wraps its messages wherever it likes), then its exit status.
out=$("$@" 2>&1)
status=$?
printf '%s' "$out" | tr -s ' \n' '  '
printf '\nexit %s\n' "$status"
