# shellcheck shell=bash disable=SC2154  # work is the caller's
# Sourced by the scripts that run the program in a real X server. Each caller sets `work` to a fresh
# folder of its own and removes it, and defines fail().

# The program runs in the C locale, as after a minimal install or in a container, so that the tests
# see the same on every machine; the X tools read the window's texts in UTF-8 through in_utf8.
unset LANG LANGUAGE "${!LC_@}"
in_utf8() { LC_ALL=C.UTF-8 "$@"; }
# In a sanitized build, a leak's report names every frame down to the allocation, through Qt's own
# libraries too, which keep no frame pointers: the suppression of Qt's own leak in tools/lsan.supp
# names a Qt function, which the fast unwinder would not reach.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0

# Starts a fresh Xvfb, with a screen of WIDTHxHEIGHT (1024x768 unless given), and exports its DISPLAY;
# x_server holds its process id for the caller to end.
# Xvfb picks a free display itself and names it on the descriptor given; no guessing, no races
# with other servers or with tests running in parallel. It keeps what was set on its root window
# (resources such as Xft.dpi) when its last client leaves, which would otherwise reset it. Its output
# goes to a file, as a server that held the test's output open would keep the test runner waiting.
start_x_server() {
    mkdir "$work/server"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset \
        3>"$work/server/display" >"$work/server/log" 2>&1 &
    x_server=$!
    await_named "$work/server/display" "$x_server" "Xvfb" "$work/server/log"
    DISPLAY=":$(cat "$work/server/display")"
    export DISPLAY
}

# Waits up to ten seconds for a daemon started in the background to write what it names (its display,
# its address) into FILE; fails when the daemon ends first or names nothing.
# Usage: await_named FILE DAEMON-PID WHAT LOG
await_named() {
    for _ in $(seq 100); do
        [[ -s $1 ]] && return
        kill -0 "$2" 2>/dev/null || fail "$3 did not start: $(cat "$4")"
        sleep 0.1
    done
    fail "$3 named nothing"
}

# Prints the id of the program's visible window named Тровелин once it shows.
# Usage: wait_for_window PROGRAM-PID
wait_for_window() {
    local window=
    for _ in $(seq 200); do
        window=$(in_utf8 xdotool search --onlyvisible --name '^Тровелин$' 2>/dev/null | head -n 1) || true
        [[ -n $window ]] && break
        kill -0 "$1" 2>/dev/null || fail "the program ended before its window appeared"
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window named Тровелин appeared"
    echo "$window"
}

# Prints where a window's client area is on the screen, as X,Y.
# Usage: client_place WINDOW
client_place() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x "," y}'
}

# Prints a window's client size as WIDTHxHEIGHT.
# Usage: client_size WINDOW
client_size() {
    xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}

# Closes the window as a window manager does and expects the program to end with exit code 0.
# Usage: close_and_expect_zero CLOSE-WINDOW WINDOW PROGRAM-PID
close_and_expect_zero() {
    "$1" "$2"
    for _ in $(seq 100); do
        kill -0 "$3" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$3" 2>/dev/null && fail "the program is still running after its window was closed"
    local status=0
    wait "$3" || status=$?
    [[ $status -eq 0 ]] || fail "the program ended with exit code $status"
}
