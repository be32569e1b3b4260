# shellcheck shell=bash
# Sourced by the scripts that share one folder as two machines share a network folder (sshfs-mounts,
# smbnetfs-mounts): a server of the script's own and two mounts of the folder through a FUSE client.
# What they share: leaving the caller's session, telling the caller what is mounted where, and
# removing all of it when the caller ends, however it ends.
#
# A script prints lines, then keeps everything until its standard input closes:
#   folder PATH    the folder that holds it all, removed at the end
#   served PATH    the folder as the server holds it
#   first PATH     the folder as the first machine sees it
#   second PATH    the folder as the second machine sees it
#   port N         the port the server listens on, where the caller can see it
#   ready          all of the above is mounted
# or one line instead:
#   skip REASON    this machine cannot mount them (no /dev/fuse, a package missing); exits 0
#   error REASON   the set-up failed on a machine that should manage it; exits 1
# Its standard input closes when whoever started it ends, however it ends. Then it unmounts both,
# ends every process it started and every process of theirs, removes the folder, and only then
# exits, closing its standard output: a caller that reads that to its end knows that nothing is left.
# Usage: SCRIPT < LIFETIME-PIPE > REPORT-PIPE

# A test runner ends a test that runs too long by killing it and its children; the script must
# outlive that kill to clean up, so it leaves its caller's process tree and session first.
if [[ ${1:-} != --detached ]]; then
  exec setsid -f "$0" --detached
fi

skip() { echo "skip $*" && exit 0; }
fail() {
  echo "error $*${log:+: $(tail -n 5 "$log" 2>/dev/null | tr '\n' ' ')}"
  exit 1
}

# What the script started: the FUSE clients, and the servers with what they start of their own.
clients=()
servers=()
base=
log=

[[ -r /dev/fuse && -w /dev/fuse ]] || skip "/dev/fuse is missing or not open to this user"
# fuse3 names it fusermount3; an older fuse, fusermount.
fusermount=$(command -v fusermount3 || command -v fusermount) ||
  skip "fusermount is missing (tools/install-deps installs fuse3)"

# Makes the folder that holds it all, named after KIND, with `shared` in it for the server.
# Usage: make_folder KIND
make_folder() {
  base=$(mktemp -d "${TMPDIR:-/tmp}/trovelin-$1.XXXXXX") || fail "cannot make a temporary folder"
  log=$base/log
  mkdir "$base/shared" || fail "cannot make the served folder"
}

# The processes below PID, children first, from /proc; a name in /proc/PID/stat may hold spaces and
# parentheses, so the parent is read after its last ')'.
descendants() {
  local stat rest child
  for stat in /proc/[0-9]*/stat; do
    { read -r rest <"$stat"; } 2>/dev/null || continue
    rest=${rest##*) }
    read -r _ parent _ <<<"$rest"
    [[ $parent == "$1" ]] || continue
    child=${stat#/proc/}
    child=${child%/stat}
    descendants "$child"
    echo "$child"
  done
}

# The processes whose command line names the folder: those that a client or a server started to run
# on their own.
naming_folder() {
  local cmdline
  for cmdline in /proc/[0-9]*/cmdline; do
    grep -qsF "$base" "$cmdline" || continue
    cmdline=${cmdline#/proc/}
    echo "${cmdline%/cmdline}"
  done
}

# True while PID runs; a process that has ended but is not yet reaped by its parent counts as gone.
running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

any_running() {
  local pid
  for pid; do running "$pid" && return 0; done
  return 1
}

# Ends PIDS, and kills those still running after five seconds.
end_processes() {
  [[ $# -gt 0 ]] || return 0
  kill -TERM "$@" 2>/dev/null
  for _ in $(seq 50); do
    any_running "$@" || return 0
    sleep 0.1
  done
  kill -KILL "$@" 2>/dev/null
}

# Mounts the folder at MOUNT by COMMAND, started in the background and kept in the foreground of its
# own (FUSE's -f), so that its process is this script's child to end; waits up to ten seconds for
# the mount.
# Usage: mount_by MOUNT COMMAND...
mount_by() {
  local mount=$1
  shift
  mkdir -p "$mount" || fail "cannot make $mount"
  "$@" </dev/null >>"$log" 2>&1 &
  clients+=($!)
  for _ in $(seq 200); do
    mountpoint -q "$mount" && return
    kill -0 "${clients[-1]}" 2>/dev/null || fail "$1 did not mount"
    sleep 0.05
  done
  fail "$1 did not mount in ten seconds"
}

clean_up() {
  local mount others
  [[ -n $base ]] || return 0
  for mount in "$base/one" "$base/two"; do
    # A process whose current folder is in the mount keeps a plain unmount from ending; the lazy one
    # detaches it at once.
    mountpoint -q "$mount" && { "$fusermount" -u "$mount" 2>/dev/null || "$fusermount" -u -z "$mount"; }
  done
  end_processes "${clients[@]}"
  # A server may make each connection a session of its own, out of its process group: those are
  # found by their parents, while the server still runs.
  mapfile -t others < <(
    naming_folder
    for pid in "${servers[@]}"; do
      descendants "$pid"
      echo "$pid"
    done
  )
  end_processes "${others[@]}"
  # --one-file-system: should a mount still be there, the served files behind it stay untouched.
  rm -rf --one-file-system "$base"
}
trap clean_up EXIT
trap 'exit 1' HUP INT TERM

# Tells the caller where the folder is, then keeps it all until the caller ends.
# Usage: report_and_wait FIRST SECOND [PORT]
report_and_wait() {
  printf 'folder %s\nserved %s\nfirst %s\nsecond %s\n' "$base" "$base/shared" "$1" "$2"
  [[ -n ${3:-} ]] && echo "port $3"
  echo ready
  while read -r _; do :; done
}
