# Stages of a long run, sourced by scripts/test: each stage prints its time when it ends, and
# the run ends with a table of every stage and the whole run's wall time. A lane runs its
# stages one after the other in the background, beside the stages of the foreground; its
# output goes to a file of its own and is printed whole when the lane ends, so that the log
# reads in order.
#
#   stages_init DIR               logs and the times table in DIR (emptied)
#   stage NAME CMD...             run CMD in the foreground as stage NAME
#   lane_start LANE FUNCTION      run FUNCTION (which calls `stage`) in the background
#   lane_wait LANE                wait for it, print its output, fail if it failed
#   stages_table                  the table; called by the EXIT trap that stages_init sets

stages_dir=
stages_started=
declare -A stages_lane_pid=()

stages_init() {
  stages_dir=$1
  rm -rf "$stages_dir"
  mkdir -p "$stages_dir"
  : >"$stages_dir/times"
  stages_started=$(date +%s)
  trap 'stages_end $?' EXIT
}

stages_clock() {
  local s=$1
  printf '%d:%02d' $((s / 60)) $((s % 60))
}

# NAME CMD...: the stage's status is CMD's. A lane's stages carry the lane's name in the table.
stage() {
  local name=$1
  shift
  local begun status=0 took
  begun=$(date +%s)
  echo "== $name"
  "$@" || status=$?
  took=$(($(date +%s) - begun))
  printf '%s\t%s\t%s\t%s\n' "$name" "$took" "$status" "${stages_current_lane:-}" >>"$stages_dir/times"
  if [ "$status" -eq 0 ]; then
    echo "== $name: done in $(stages_clock "$took")"
  else
    echo "== $name: FAILED (status $status) after $(stages_clock "$took")"
  fi
  return "$status"
}

# A lane goes on after a stage of its own fails, so that one run reports every failure; its
# status is then non-zero. It runs in a process group of its own, so that it can be stopped
# with everything it started.
lane_start() {
  local lane=$1 function=$2
  set -m
  (
    stages_current_lane=$lane
    set +e
    trap - EXIT
    "$function"
    ! awk -F'\t' -v lane="$lane" '$4 == lane && $3 != 0 { found = 1 } END { exit !found }' \
      "$stages_dir/times"
  ) >"$stages_dir/lane-$lane.log" 2>&1 </dev/null &
  stages_lane_pid[$lane]=$!
  set +m
  echo "== lane $lane started beside the stages below (output: $stages_dir/lane-$lane.log)"
}

lane_wait() {
  local lane=$1 status=0
  wait "${stages_lane_pid[$lane]}" || status=$?
  unset "stages_lane_pid[$lane]"
  echo "== lane $lane: its output, as it ran"
  cat "$stages_dir/lane-$lane.log"
  echo "== lane $lane: end of its output"
  return "$status"
}

stages_table() {
  local whole=$(($(date +%s) - stages_started))
  echo
  echo "== stage times (a lane's stages ran beside the others)"
  printf '%-52s %8s  %s\n' stage time result
  local name took status lane
  while IFS=$'\t' read -r name took status lane; do
    [ -n "$lane" ] && name="$name [lane $lane]"
    [ "$status" -eq 0 ] && status=passed || status="FAILED ($status)"
    printf '%-52s %8s  %s\n' "$name" "$(stages_clock "$took")" "$status"
  done <"$stages_dir/times"
  printf '%-52s %8s\n' "whole run (wall time)" "$(stages_clock "$whole")"
}

# A lane still running when the run ends (a foreground stage failed) is stopped with its
# children, and its output so far is shown.
stages_end() {
  local status=$1 lane
  for lane in "${!stages_lane_pid[@]}"; do
    kill -- "-${stages_lane_pid[$lane]}" 2>/dev/null || true
    wait "${stages_lane_pid[$lane]}" 2>/dev/null || true
    echo "== lane $lane stopped: the run failed before it ended; its output so far"
    cat "$stages_dir/lane-$lane.log" 2>/dev/null || true
  done
  stages_table
  exit "$status"
}
