#!/bin/sh
# rerun_test.sh WINE_RUN: the Wine wrapper against a stand-in wine that dies of a signal. A death
# is followed by one more run and a notice on standard error naming the program and the signal;
# the output is that of the last run only; a second death ends it with the signal's status.
set -u
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in: "wineserver" finds a server running; "wine" dies of SIGSEGV as many times as
# $work/deaths says, then prints its arguments and exits 7.
printf '#!/bin/sh\nexit 2\n' >"$work/bin/wineserver"
cat >"$work/bin/wine" <<'STAND_IN'
#!/bin/sh
runs=$(cat "$STAND_IN_DIR/runs" 2>/dev/null || echo 0)
echo $((runs + 1)) >"$STAND_IN_DIR/runs"
echo "run $((runs + 1)) of $*"
echo "error output of run $((runs + 1))" >&2
if [ "$runs" -lt "$(cat "$STAND_IN_DIR/deaths")" ]; then
    kill -SEGV $$
fi
exit 7
STAND_IN
chmod +x "$work/bin/wine" "$work/bin/wineserver"

failed=0
check() { # deaths, expected status, expected output, expected errors
    rm -f "$work/runs"
    echo "$1" >"$work/deaths"
    PATH="$work/bin:$PATH" STAND_IN_DIR="$work" WINEPREFIX="$work/prefix" \
        "$wine_run" prog.exe a b >"$work/out" 2>"$work/err" </dev/null
    status=$?
    # dash reports the death of the last run itself, within that run's errors.
    errors=$(grep -v '^Segmentation fault$' "$work/err")
    if [ "$status" != "$2" ] || [ "$(cat "$work/out")" != "$3" ] || [ "$errors" != "$4" ]; then
        echo "FAIL with $1 deaths: status $status (want $2)"
        echo "--- stdout:"; cat "$work/out"; echo "--- stderr:"; cat "$work/err"
        failed=1
    fi
}
notice="wine-run: prog.exe: wine died of signal 11 (SIGSEGV), taken for its start-up race; running the program once more"
check 0 7 "run 1 of prog.exe a b" "error output of run 1"
check 1 7 "run 2 of prog.exe a b" "$notice
error output of run 2"
check 2 139 "run 2 of prog.exe a b" "$notice
error output of run 2"
[ "$(cat "$work/runs")" = 2 ] || { echo "FAIL: $(cat "$work/runs") runs, at most 2"; failed=1; }
exit $failed
