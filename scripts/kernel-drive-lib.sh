# The kernel drive suite's library, sourced by scripts/kernel-drive-guest inside the guest:
# checks, drives served and stopped, the program run in-process and through the kernel and
# compared, and the runner that takes the suite's cases as rows and runs several at once.
#
# A case runs in a process group of its own with a time limit. Each case that serves drives
# over USB has a device controller of its own (dummy_hcd is loaded with several), and its
# program sees only that controller's drives; a case marked exclusive (one whose drive comes
# back under a new node) runs with no other case beside it. Whatever a case leaves behind, its
# drive server, its gadget or its target, is taken down after it, so that the next case on the
# controller starts clean.
#
# The caller sets build (the build directory) and out (where traces go).

# ---- checks

passed=0
failed=0
only=${only:-}

# check NAME COMMAND...: one line, PASS or FAIL with the time taken; the command's output is
# kept in $check_log (a FAIL line ends with its last three lines), one file for each process,
# since cases run side by side.
check_log=
check() {
  local name=$1
  shift
  check_log=/tmp/check.$BASHPID.log
  if [ -n "$only" ] && ! grep -Eq -- "$only" <<<"$name"; then
    : >"$check_log"
    return 0
  fi
  local t0=$SECONDS
  if "$@" >"$check_log" 2>&1; then
    passed=$((passed + 1))
    echo "PASS: $name ($((SECONDS - t0))s)"
  else
    failed=$((failed + 1))
    echo "FAIL: $name ($((SECONDS - t0))s) -- $(tail -n 3 "$check_log" | tr '\n' ' ')"
  fi
}

# What the last check saw, indented.
show_check() { sed 's/^/  /' "$check_log"; }

# A check, and what it saw indented below its verdict.
check_shown() {
  check "$@"
  show_check
}

# wait_until SECONDS COMMAND...: true once COMMAND is, false when the time is up.
wait_until() {
  local limit=$1 t0=$SECONDS
  shift
  until "$@"; do
    [ $((SECONDS - t0)) -lt "$limit" ] || return 1
    sleep 0.1
  done
}

# ---- controllers: case slot N serves its drives on dummy_udc.N

slot_controller() { echo "dummy_udc.$1"; }
slot_gadget() {
  if [ "$1" = 0 ]; then
    echo /sys/kernel/config/usb_gadget/brisolt
  else
    echo "/sys/kernel/config/usb_gadget/brisolt-$1"
  fi
}
slot_host_side() { echo "/sys/devices/platform/dummy_hcd.$1"; }

cfg=/sys/kernel/config/target

# The SCSI devices of the case's drives, as "H:C:T:L", one a line: those under its controller's
# host side, or the user backstore's (PATH_KIND=backstore).
case_devices() {
  local d path
  for d in /sys/bus/scsi/devices/*:*:*:*; do
    [ -e "$d" ] || continue
    path=$(readlink -f "$d")
    if [ "${PATH_KIND:-usb}" = backstore ]; then
      case "$path" in */tcm_loop*) basename "$d" ;; esac
    else
      case "$path" in "$(slot_host_side "${SLOT:-0}")"/*) basename "$d" ;; esac
    fi
  done
}

# The SCSI device of the case's drive with this vendor.
case_device_of() {  # case_device_of VENDOR
  local d
  for d in $(case_devices); do
    [ "$(tr -d ' ' <"/sys/bus/scsi/devices/$d/vendor" 2>/dev/null)" = "$1" ] && { echo "$d"; return 0; }
  done
  return 1
}

# ---- drives served

# A server of the drives of BUS: brisolt-usb-drive on the case's controller, or brisolt-drive
# where PATH_KIND is "backstore". Its trace goes to $out/NAME.trace; it is serving (plugged in
# and probed) when this returns true. A server that does not get there within its limit is
# stopped and what it made is taken down. With DRIVE_HOLD set to a directory, the drive holds
# each answer to a command that programmed its flash until DIR/release exists (it makes
# DIR/held when it starts to hold).
drive_pid=
# The hold of the row that update_row runs, for its hook.
commit_hold=
start_drive() {  # start_drive NAME BUS [STATE_DIR]
  local program=brisolt-usb-drive args=(--udc "$(slot_controller "${SLOT:-0}")")
  if [ "${PATH_KIND:-usb}" = backstore ]; then
    program=brisolt-drive
    args=(${DRIVE_ARGS:-})
  fi
  printf '%s\n' "$2" >"/tmp/$1.bus"
  BRISOLT_SIM_CONFIG=/tmp/$1.bus BRISOLT_SIM_TRACE=$out/$1.trace BRISOLT_SIM_STATE=${3:-} \
    BRISOLT_DRIVE_HOLD=${DRIVE_HOLD:-} "$build/tools/drive/$program" "${args[@]}" >"/tmp/$1.drive.log" 2>&1 &
  drive_pid=$!
  echo "$drive_pid" >"/tmp/slot-${PATH_KIND:-usb}-${SLOT:-0}.pid"
  local log=/tmp/$1.drive.log
  if wait_until 180 eval "grep -q '^$program: serving' '$log' || ! kill -0 $drive_pid 2>/dev/null" &&
    grep -q "^$program: serving" "$log"; then
    return 0
  fi
  cat "$log"
  echo "$program did not serve within its limit"
  stop_drive
  return 1
}

# Stops the server (SIGTERM, then SIGKILL after 30 s); true when it ended by itself on SIGTERM.
stop_drive() {
  [ -n "$drive_pid" ] || return 0
  local pid=$drive_pid status=0
  drive_pid=
  kill -TERM "$pid" 2>/dev/null
  if ! wait_until 30 eval "! kill -0 $pid 2>/dev/null"; then
    echo "the drive server did not end on SIGTERM within 30 s"
    kill -KILL "$pid" 2>/dev/null
    status=1
  fi
  wait "$pid" 2>/dev/null || status=$?
  return "$status"
}

# Takes down what a case on SLOT left: its server, its gadget (unbound, its function file
# systems unmounted, its configfs entries removed) or the user backstore's target.
clean_slot() {  # clean_slot usb|backstore SLOT
  local kind=$1 slot=$2 pidfile="/tmp/slot-$1-$2.pid" pid
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    kill -KILL "$pid" 2>/dev/null
    rm -f "$pidfile"
  fi
  if [ "$kind" = usb ]; then
    local gadget m
    gadget=$(slot_gadget "$slot")
    [ -d "$gadget" ] || return 0
    echo >"$gadget/UDC" 2>/dev/null
    for f in "$gadget"/functions/ffs.*; do
      [ -e "$f" ] || continue
      m=$(awk -v name="${f##*/ffs.}" '$1 == name && $3 == "functionfs" { print $2 }' /proc/mounts)
      [ -z "$m" ] || umount -l "$m"
      rm -f "$gadget/configs/c.1/${f##*/}"
      rmdir "$f"
    done
    rmdir "$gadget"/configs/c.1/strings/0x409 "$gadget"/configs/c.1 "$gadget"/strings/0x409 "$gadget" 2>/dev/null
  else
    local d
    for d in "$cfg"/loopback/naa.*/tpgt_*/lun/lun_*; do [ -e "$d" ] && { rm -f "$d"/*; rmdir "$d"; }; done
    for d in "$cfg"/loopback/naa.*/tpgt_*; do [ -e "$d" ] && rmdir "$d"; done
    for d in "$cfg"/loopback/naa.*; do [ -e "$d" ] && rmdir "$d"; done
    for d in "$cfg"/core/user_*/*/; do [ -e "$d" ] && rmdir "$d"; done
    for d in "$cfg"/core/user_*; do [ -e "$d" ] && rmdir "$d"; done
  fi
  return 0
}

# ---- the program

# Runs COMMAND (a program, not a function) with only the case's own drives in
# /sys/class/scsi_generic, in a mount namespace of its own: cases side by side serve drives of
# the same model, and the program would take every one it sees. An exclusive case sees every
# node (its drive comes back under a new one).
in_case_view() {
  if [ -n "${EXCLUSIVE:-}" ]; then
    exec "$@"
  fi
  local links=() d n
  for d in $(case_devices); do
    for n in /sys/bus/scsi/devices/"$d"/scsi_generic/sg*; do
      [ -e "$n" ] && links+=("$(readlink -f "$n")")
    done
  done
  exec unshare -m --propagation private sh -c '
    count=$1
    shift
    mount -t tmpfs -o mode=755 case-view /sys/class/scsi_generic || exit 125
    while [ "$count" -gt 0 ]; do
      ln -s "$1" "/sys/class/scsi_generic/${1##*/}"
      shift
      count=$((count - 1))
    done
    exec "$@"' sh "${#links[@]}" "${links[@]}" "$@"
}

# The whole program in one directory with one manager, as installed: run_program DIR MANAGER
# ARGS... (the trace and state variables come from the caller). At most five minutes. With
# CASE_VIEW set, it sees only the case's drives (in_case_view).
run_program() {
  local dir=$1 manager=$2
  shift 2
  mkdir -p "$dir"
  cp "$build/tests/kernel/kernel_update_run" "$manager" "$dir/"
  if [ -n "${CASE_VIEW:-}" ]; then
    (cd / && in_case_view timeout 300 "$dir/kernel_update_run" "$@")
  else
    (cd / && exec timeout 300 "$dir/kernel_update_run" "$@")
  fi
}

# Trace lines since the program started (the first PROBED lines are the kernel's probing):
# requests TRACE PROBED
requests() { tail -n +"$(($2 + 1))" "$1"; }
# How many requests of a kind (the trace's name column; KINDS is an extended regular
# expression of names) a trace holds after PROBED lines.
count_kind() {  # count_kind TRACE PROBED KINDS
  requests "$1" "$2" | awk -F'\t' -v kinds="^($3)$" '$9 ~ kinds { n++ } END { print n + 0 }'
}
# The requests that program the flash: a commit, or a finish in the families that end so.
programming_kinds='commit|finish'

# The first line of the last message box a run printed.
last_message() { grep '^message: ' "$1" | tail -n 1 | sed 's/^message: //'; }

# ---- whole updates compared with the same update in-process

# The same update of BUS on the simulated manager in the program's process, started in the
# background: in_process NAME BUS TAG... leaves /tmp/NAME/sim/{messages,state} and
# $out/NAME.sim.trace, and in_process_pid.
in_process_pid=
in_process() {
  local name=$1 bus=$2
  shift 2
  local sim=/tmp/$name/sim
  mkdir -p "$sim/state"
  printf '%s\n' "$bus" >"/tmp/$name/sim.bus"
  BRISOLT_SIM_CONFIG=/tmp/$name/sim.bus BRISOLT_SIM_TRACE=$out/$name.sim.trace \
    BRISOLT_SIM_STATE=$sim/state run_program "$sim/program" "$build/aspi/sim/libwnaspi32.so" "$@" \
    >"$sim/messages" 2>&1 &
  in_process_pid=$!
}

# What the drive saw through the kernel against what it saw in-process: the same messages, the
# same requests, and the same flash and revision files. PROGRAMMED says whether the update
# programs the drive: then both runs must have left a flash (a run that programmed nothing
# proves nothing), otherwise neither may have. With COMPARE=flash (a case whose drive the kernel
# probes anew in the middle, which the in-process run cannot show), only the flash.
compare_with_in_process() {  # compare_with_in_process NAME PROBED PROGRAMMED
  local name=$1 probed=$2 programmed=$3 sim=/tmp/$1/sim kernel=/tmp/$1/kernel ok=0
  requests "$out/$name.kernel.trace" "$probed" | cut -f2- >"$kernel/requests"
  cut -f2- "$out/$name.sim.trace" >"$sim/requests"
  if [ "${COMPARE:-all}" = flash ]; then
    cp "$sim/messages" "$kernel/messages.compared"
    cp "$sim/requests" "$kernel/requests.compared"
  else
    cp "$kernel/messages" "$kernel/messages.compared"
    cp "$kernel/requests" "$kernel/requests.compared"
  fi
  if ! cmp -s "$sim/messages" "$kernel/messages.compared"; then
    echo "messages differ: in-process:"; cat "$sim/messages"; echo "through the kernel:"; cat "$kernel/messages"
    ok=1
  fi
  if ! cmp -s "$sim/requests" "$kernel/requests.compared"; then
    local line
    line=$(cmp "$sim/requests" "$kernel/requests" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p')
    line=${line:-$(($(wc -l <"$sim/requests") + 1))}
    echo "request $line differs: in-process \"$(sed -n "${line}p" "$sim/requests")\"," \
      "through the kernel \"$(sed -n "${line}p" "$kernel/requests")\""
    ok=1
  fi
  local f found=0
  for f in "$sim"/state/*; do
    [ -e "$f" ] || continue
    found=1
    cmp -s "$f" "$kernel/state/$(basename "$f")" || { echo "$(basename "$f") differs"; ok=1; }
  done
  if [ "$programmed" = yes ] && [ "$found" = 0 ]; then
    echo "the in-process run programmed no flash: nothing to compare"
    ok=1
  elif [ "$programmed" = no ] && [ -n "$(find "$sim/state" "$kernel/state" -type f)" ]; then
    echo "a drive was programmed: $(find "$sim/state" "$kernel/state" -type f | tr '\n' ' ')"
    ok=1
  fi
  return $ok
}

# One row of the update table: the update of BUS through the kernel beside the same update
# in-process, compared, and what the row expects of it: the last message (its first line), the
# program's exit code and the number of commits (or finishes) that reached the drive. HOOK, when not "-",
# runs beside the program through the kernel: HOOK PID TRACE PROBED.
#   update_row NAME HOOK LAST EXIT COMMITS BUS TAG [--unsigned]
update_row() {
  local name=$1 hook=$2 last=$3 exit=$4 commits=$5 bus=$6
  shift 6
  local kernel=/tmp/$name/kernel
  mkdir -p "$kernel/state"
  in_process "$name" "$bus" "$@"
  # A row with a hook acts during the run: its drive holds the answer to a command that
  # programmed the flash until the hook releases it (commit_hold/release), or until the hook
  # has ended.
  local hold=
  if [ "$hook" != - ]; then
    commit_hold=/tmp/$name/hold
    rm -rf "$commit_hold"
    mkdir -p "$commit_hold"
    hold=$commit_hold
  fi
  DRIVE_HOLD=$hold start_drive "$name.kernel" "$bus" "$kernel/state" || { wait "$in_process_pid"; return 1; }
  local probed t0=$SECONDS
  probed=$(wc -l <"$out/$name.kernel.trace")
  CASE_VIEW=1 run_program "$kernel/program" "$build/aspi/sg/libwnaspi32.so" "$@" \
    >"$kernel/messages" 2>&1 &
  local pid=$! ok=0
  if [ "$hook" != - ]; then
    "$hook" "$pid" "$out/$name.kernel.trace" "$probed" || ok=1
    touch "$commit_hold/release"
  fi
  wait "$pid"
  echo "the update through the kernel took $((SECONDS - t0))s"
  stop_drive || ok=1
  wait "$in_process_pid"
  local programmed=no
  [ "$commits" = 0 ] || programmed=yes
  compare_with_in_process "$name" "$probed" "$programmed" || ok=1
  local said seen
  said=$(last_message "$kernel/messages")
  [ "$said" = "$last" ] || { echo "the last message is \"$said\", not \"$last\""; ok=1; }
  grep -qx "exit code $exit" "$kernel/messages" || { echo "the program did not end with exit code $exit"; ok=1; }
  seen=$(count_kind "$out/$name.kernel.trace" "$probed" "$programming_kinds")
  [ "$seen" = "$commits" ] || { echo "$seen commit(s) reached the drive, not $commits"; ok=1; }
  return $ok
}

# ---- the runner: cases as rows, several at once

# case_row NAME PATH LIMIT FUNCTION ARGS...: PATH is usb (a controller of its own),
# usb-exclusive (a controller, and no other case beside it), backstore-exclusive (the one user
# backstore, and no other case beside it) or none.
# FUNCTION calls check (or check_shown) for the lines it reports.
row_names=()
row_paths=()
row_limits=()
row_commands=()
case_row() {
  local name=$1 path=$2 limit=$3
  shift 3
  row_names+=("$name")
  row_paths+=("$path")
  row_limits+=("$limit")
  row_commands+=("$(printf '%q ' "$@")")
}

# Runs every row, at most SLOTS at once, and prints each row's lines when it ends.
run_rows() {  # run_rows SLOTS
  local slots=$1 i n pid done_pid
  local -A pid_row=() pid_slot=() pid_started=() watchdog=()
  local -a free=()
  for ((i = 0; i < slots; i++)); do free+=("$i"); done
  local running=0 exclusive_running=0
  # Each row's output goes to the results directory, not the guest's /tmp: that lives in the
  # guest's memory and can fill, and a row that hangs leaves its log readable on the host.
  mkdir -p "$out/rows"
  set -m
  for ((i = 0; i <= ${#row_names[@]}; i++)); do
    # Wait until the next row can start (or, past the last, until everything has ended).
    while :; do
      if [ "$i" -lt "${#row_names[@]}" ]; then
        local path=${row_paths[$i]}
        if [ -n "$only" ] && ! grep -Eq -- "$only" <<<"${row_names[$i]}"; then
          break
        fi
        if [ "$exclusive_running" = 0 ]; then
          case "$path" in
          usb) [ "${#free[@]}" -gt 0 ] && break ;;
          usb-exclusive | backstore-exclusive) [ "$running" = 0 ] && break ;;
          none) [ "$running" -lt "$slots" ] && break ;;
          esac
        fi
      elif [ "$running" = 0 ]; then
        break
      fi
      done_pid=
      wait -n -p done_pid
      [ $? = 127 ] && { echo "the runner lost its cases"; failed=$((failed + 1)); running=0; }
      [ -n "$done_pid" ] && [ -n "${pid_row[$done_pid]:-}" ] || continue
      row_ended "$done_pid"
    done
    [ "$i" -lt "${#row_names[@]}" ] || break
    if [ -n "$only" ] && ! grep -Eq -- "$only" <<<"${row_names[$i]}"; then
      continue
    fi
    local slot=- kind=none
    case "${row_paths[$i]}" in
    usb)
      slot=${free[0]}
      free=("${free[@]:1}")
      kind=usb
      ;;
    usb-exclusive)
      # Nothing runs: every controller is free, and the case takes the first.
      slot=0
      free=()
      for ((n = 1; n < slots; n++)); do free+=("$n"); done
      kind=usb
      exclusive_running=1
      ;;
    backstore-exclusive)
      slot=0
      kind=backstore
      exclusive_running=1
      ;;
    esac
    (
      set +m
      SLOT=$slot PATH_KIND=$kind
      case "${row_paths[$i]}" in *-exclusive) EXCLUSIVE=1 ;; esac
      export SLOT PATH_KIND EXCLUSIVE
      # The row was chosen by its name: every check in it runs.
      passed=0 failed=0 only=
      eval "${row_commands[$i]}"
      [ "$failed" = 0 ]
    ) >"$out/rows/$i.log" 2>&1 </dev/null &
    pid=$!
    pid_row[$pid]=$i
    pid_slot[$pid]="$kind $slot"
    pid_started[$pid]=$SECONDS
    (exec >/dev/null 2>&1
      sleep "${row_limits[$i]}"
      kill -TERM -- "-$pid"
      sleep 10
      kill -KILL -- "-$pid") &
    watchdog[$pid]=$!
    running=$((running + 1))
  done
  set +m
}

# What a row printed, its counts, and its drive taken down: row_ended PID (from run_rows).
row_ended() {
  local pid=$1 i=${pid_row[$1]} took=$((SECONDS - ${pid_started[$1]})) kind slot n
  read -r kind slot <<<"${pid_slot[$pid]}"
  kill -- "-${watchdog[$pid]}" 2>/dev/null
  wait "${watchdog[$pid]}" 2>/dev/null
  wait "$pid" 2>/dev/null
  cat "$out/rows/$i.log"
  n=$(grep -c '^PASS: ' "$out/rows/$i.log")
  passed=$((passed + n))
  n=$(grep -c '^FAIL: ' "$out/rows/$i.log")
  failed=$((failed + n))
  if ! grep -q '^\(PASS\|FAIL\): ' "$out/rows/$i.log" || [ "$took" -ge "${row_limits[$i]}" ]; then
    failed=$((failed + 1))
    echo "FAIL: ${row_names[$i]} (${took}s) -- did not end within its limit of ${row_limits[$i]}s, or reported nothing"
  fi
  if [ "$kind" != none ]; then
    clean_slot "$kind" "$slot"
  fi
  case "${row_paths[$i]}" in
  usb) free+=("$slot") ;;
  usb-exclusive)
    free+=("$slot")
    exclusive_running=0
    ;;
  backstore-exclusive) exclusive_running=0 ;;
  esac
  unset "pid_row[$pid]"
  running=$((running - 1))
}
