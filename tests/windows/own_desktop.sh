#!/bin/sh
# own_desktop.sh PREFIX COMMAND...: runs COMMAND in a Wine prefix of its own,
# booted on the X server COMMAND uses. Wine binds a session's desktop to the
# display of the first program that needs one; in the run's shared prefix
# that is an offscreen unit test with no display, and no window could then
# be made there.
prefix=$1
shift
rm -rf "$prefix" && mkdir -p "$prefix" || exit 1
export WINEPREFIX="$prefix"
wineserver -p </dev/null >/dev/null 2>&1
wineboot --init </dev/null >/dev/null 2>&1
"$@"
status=$?
wineserver -k
exit $status
