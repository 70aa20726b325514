#!/bin/sh
# commandlinecheck.sh TOOL NAME VERSION [VALUE_OPTION]: TOOL's command line
# behaves as a Linux tool's does. --help prints the usage on standard output
# with 0, --version "NAME VERSION" with 0; an unknown option (long or short)
# and a value option without its value are errors on standard error with 2.
# All of it runs in an empty folder that must stay empty: no file is named
# after an option. Prints "commandlinecheck: ..." for each fault and exits 1.
tool=$1
name=$2
version=$3
valueOption=$4
dir=$(mktemp -d "${TMPDIR:-/tmp}/brn-cli.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
faults=0
fault() {
    echo "commandlinecheck: $name $*"
    faults=$((faults + 1))
}

# run ARGS...: the tool's exit code in rc, its output in out and err.
run() {
    "$tool" "$@" >"$dir/.out" 2>"$dir/.err"
    rc=$?
    out=$(cat "$dir/.out")
    err=$(cat "$dir/.err")
    rm -f "$dir/.out" "$dir/.err"
}

run --help
[ "$rc" = 0 ] || fault "--help: exit code $rc, not 0 ($err)"
case "$out" in "usage: $name"*) ;; *) fault "--help: standard output does not begin with 'usage: $name': $out" ;; esac
[ -z "$err" ] || fault "--help: wrote to standard error: $err"

run --version
[ "$rc" = 0 ] || fault "--version: exit code $rc, not 0 ($err)"
[ "$out" = "$name $version" ] || fault "--version: printed '$out', not '$name $version'"

for bad in --no-such-option -q; do
    run "$bad" input.txt
    [ "$rc" = 2 ] || fault "$bad: exit code $rc, not 2"
    [ -z "$out" ] || fault "$bad: wrote to standard output: $out"
    case "$err" in *"unknown option '$bad'"*) ;; *) fault "$bad: standard error does not name the option: $err" ;; esac
done

if [ -n "$valueOption" ]; then
    run "$valueOption"
    [ "$rc" = 2 ] || fault "$valueOption without a value: exit code $rc, not 2"
    case "$err" in *"$valueOption"*) ;; *) fault "$valueOption without a value: standard error does not say so: $err" ;; esac
fi

left=$(ls -A "$dir")
[ -z "$left" ] || fault "left files named like options: $left"
[ "$faults" = 0 ] || exit 1
echo "commandlinecheck: $name ok"
