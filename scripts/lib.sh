# What several scripts do the same way, sourced by them (after `set -euo pipefail`):
#
#   lib_name NAME               the prefix of say and skip
#   say TEXT...                 prints "NAME: TEXT..."
#   skip REASON...              prints "NAME: SKIPPED: REASON..." and exits with status 0
#   run_as_root CMD...          runs CMD, through sudo when this is not root
#   install_missing [--log FILE | --quiet] PACKAGE...
#                               installs with apt those of the Debian packages that are not
#                               installed (a PACKAGE:i386 adds that architecture first); with
#                               --log everything apt says goes to FILE, with --quiet what the
#                               install prints on its standard output is dropped. Sets
#                               missing_packages to those it found missing; non-zero when
#                               their install fails.
#   start_xvfb [--own-session] FIRST
#                               starts Xvfb on the first free display from :FIRST and waits
#                               up to 10 s for its socket; sets xvfb_display (":N") and
#                               xvfb_pid. --own-session starts it in a session of its own.
#   stop_xvfb                   stops it
#   debian_kernel_package       prints the name of the current Debian 6.1 kernel image package
#                               (linux-image-6.1.0-NN-amd64), after updating apt's lists once
#                               if they name none; non-zero when they still name none
#   fetch_debian_kernel PACKAGE DIR
#                               downloads PACKAGE into DIR/deb and unpacks it into
#                               DIR/unpacked; status 1 when the download fails, 2 when the
#                               unpacking does

lib_prefix=${0##*/}

# The Windows test programs built for 32-bit and run under 32-bit Wine in the kernel drive
# test's guest: the managers' core, the simulated and pass-through managers, their contract and
# the loader, where what only the 32-bit interface gets wrong would show; and desktop_watch,
# which reads the released program's windows there.
windows_guest_tests=(aspi_core_test aspi_sim_test aspi_spti_test manager_contract_test os_test
  desktop_watch)

lib_name() { lib_prefix=$1; }
say() { echo "$lib_prefix: $*"; }
skip() {
  say "SKIPPED: $*"
  exit 0
}

run_as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    sudo "$@"
  else
    "$@"
  fi
}

lib_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Each step's failure is returned by hand: a caller's `install_missing ... || skip` turns
# `set -e` off inside the function.
lib_install() { # QUIET PACKAGE...
  local quiet=$1 p
  shift
  export DEBIAN_FRONTEND=noninteractive
  # A package of another architecture needs that architecture added before the update.
  for p in "$@"; do
    [[ "$p" == *:i386 ]] || continue
    dpkg --print-foreign-architectures | grep -qx i386 ||
      run_as_root dpkg --add-architecture i386 || return
    break
  done
  run_as_root apt-get update -qq || return
  if [ "$quiet" = 1 ]; then
    run_as_root apt-get install -y -qq --no-install-recommends "$@" >/dev/null
  else
    run_as_root apt-get install -y -qq --no-install-recommends "$@"
  fi
}

missing_packages=()
install_missing() {
  local log='' quiet=0 p
  case "${1:-}" in
    --log)
      log=$2
      shift 2
      ;;
    --quiet)
      quiet=1
      shift
      ;;
  esac
  missing_packages=()
  for p in "$@"; do
    lib_installed "$p" || missing_packages+=("$p")
  done
  [ "${#missing_packages[@]}" -gt 0 ] || return 0
  if [ -n "$log" ]; then
    lib_install 0 "${missing_packages[@]}" >"$log" 2>&1
  else
    lib_install "$quiet" "${missing_packages[@]}"
  fi
}

xvfb_display=
xvfb_pid=
start_xvfb() {
  local setsid=() display
  if [ "${1:-}" = --own-session ]; then
    setsid=(setsid)
    shift
  fi
  display=$1
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
  done
  xvfb_display=:$display
  "${setsid[@]}" Xvfb "$xvfb_display" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display}" ] && break
    sleep 0.1
  done
}
stop_xvfb() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}

lib_kernel_depends() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-6\.1\.0-[0-9]+-amd64$/ { print $2; exit }'
}
debian_kernel_package() {
  local name
  name=$(lib_kernel_depends)
  if [ -z "$name" ]; then
    run_as_root apt-get update -qq >/dev/null 2>&1 || true
    name=$(lib_kernel_depends)
  fi
  [ -n "$name" ] || return 1
  echo "$name"
}

fetch_debian_kernel() {
  local package=$1 dir=$2
  mkdir -p "$dir/deb" || return 2
  chmod 777 "$dir/deb" || return 2 # apt's download user writes there
  (cd "$dir/deb" && apt-get download -q "$package" >/dev/null 2>&1) || return 1
  dpkg -x "$dir"/deb/*.deb "$dir/unpacked" || return 2
}
