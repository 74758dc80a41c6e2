# SPDX-License-Identifier: MIT
# Functions the scripts source (not a command): the one way they set up the
# machine and build.  Sets root to the project root.  Paths given to a
# script keep meaning what they mean where it was started: the scripts name
# the project's files through $root and never change the caller's
# directory.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Installs whatever is missing, once per script run: what the tests need
# too, unless setup_options holds --run.
setup_options=()
set_up() {
  if [ -z "${gyrel_set_up:-}" ]; then
    "$root/scripts/setup" "${setup_options[@]}" || return
    gyrel_set_up=1
  fi
}

# Compile jobs at once: one a core, but no more than the memory free now
# holds at a GiB a job (the sanitizer build's largest tests take 0.8 GiB
# each to compile: fifteen at once, beside a second build, would fill 24
# GiB).  GYREL_BUILD_JOBS sets it outright; check-gate gives each of its
# two builds side by side half.
build_jobs() {
  if [ -n "${GYREL_BUILD_JOBS:-}" ]; then
    echo "$GYREL_BUILD_JOBS"
    return
  fi
  local cores memory_jobs
  cores=$(nproc)
  memory_jobs=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null)
  [ -n "$memory_jobs" ] || memory_jobs=$cores
  if [ "$memory_jobs" -lt "$cores" ]; then cores=$memory_jobs; fi
  echo $(( cores < 1 ? 1 : cores ))
}

#   build_tree DIR [CMAKE-OPTION...] [-- TARGET...]
# Sets up, configures DIR (relative to the project root) and builds the
# targets named, or everything.  With GYREL_WERROR=ON in the environment
# (CI sets it) a warning in the project's own code fails the build.
build_tree() {
  local dir=$root/$1
  shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  # Each step returns on failure: callers may test the result, where
  # set -e does not apply.
  set_up || return
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYREL_WERROR="${GYREL_WERROR:-OFF}" \
    "${options[@]}" >/dev/null || return
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$(build_jobs)" --target "$@"
  else
    cmake --build "$dir" -j "$(build_jobs)"
  fi
}
