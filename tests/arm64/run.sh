#!/usr/bin/env bash
# arm64 Linux against this machine: cross-builds trelvin and trelvin-report with Debian's
# cross compiler (cmake/aarch64-linux-gnu.cmake), runs them under qemu-user on the example
# and on generated takes (a realistic one and one of odd and special values), and compares
# every file left in the take's folder and every message, standard error and exit status
# with the native build's run of the same commands. They must be identical, except that
# a NaN made by arithmetic (inf - inf) prints as "-nan" here and as " nan" on arm64: the
# two processors' default NaNs differ in sign. Then the GoogleTest suite, cross-built
# against Debian's libgtest-dev for arm64 (multiarch), runs under qemu-user too, the
# programs it starts included.
#
#   tests/arm64/run.sh [NATIVE_BUILD_DIR]
#
# NATIVE_BUILD_DIR (default build) gives this machine's trelvin, trelvin-report and the
# take generator, built there when missing. The cross build goes to build-arm64, the runs
# to build-arm64/check. The cross compiler, qemu-user, libgtest-dev:arm64 and
# libxxhash-dev:arm64 (the settings' digest) are installed
# when missing (apt-get, as root: CI runs so). Prints its time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
native_build=${1:-build}

missing=()
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)
dpkg -s libgtest-dev:arm64 >/dev/null 2>&1 || missing+=(libgtest-dev:arm64)
dpkg -s libxxhash-dev:arm64 >/dev/null 2>&1 || missing+=(libxxhash-dev:arm64)
if [ ${#missing[@]} -gt 0 ]; then
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$native_build/CMakeCache.txt" ]; then
  cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$native_build" -j2 --target trelvin trelvin-report gen_take
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTRELVIN_BUILD_TESTS=ON
cmake --build build-arm64 -j2 --target trelvin trelvin-report
echo "arm64: installed and built the tools in $((SECONDS - start)) s"
native_bin=$PWD/$native_build/bin
arm_bin=$PWD/build-arm64/bin
if ! aarch64-linux-gnu-readelf -h "$arm_bin/trelvin" | grep -q 'Machine:.*AArch64'; then
  echo "build-arm64/bin/trelvin is not an arm64 program"
  exit 1
fi

# Whether the emulator runs a program that forks and starts another (the batch's workers,
# every test that starts the tools): some kernels leave qemu-user's forked child spinning
# for ever. Where it cannot, the arm64 programs are built and checked, but not run.
probe=$PWD/build-arm64/forkprobe
printf '%s\n' '#include <sys/wait.h>' '#include <unistd.h>' \
  'int main(void) { pid_t pid = fork(); if (pid == 0) { execl("/bin/true", "true", (char *)0); _exit(127); }' \
  '  int status = 1; waitpid(pid, &status, 0); return status; }' >"$probe.c"
aarch64-linux-gnu-gcc -o "$probe" "$probe.c"
if ! timeout 30 qemu-aarch64 -L /usr/aarch64-linux-gnu "$probe"; then
  echo "arm64 stage: skipped the runs under qemu: qemu-user on this machine does not" \
    "return from a fork and exec (a C program of five lines hangs); the arm64 tools" \
    "were built and are arm64 programs"
  echo "arm64 stage: $((SECONDS - start)) s"
  exit 0
fi

work=$PWD/build-arm64/check
rm -rf "$work"
mkdir -p "$work/cases" "$work/native/messages" "$work/arm64/messages"

# The takes, made once and copied to each side: the example, a realistic 60-joint take of
# 20,000 rows, and 3,000 rows of which about half the values are odd tokens or special
# values (signed zeros, multiples of 90, huge and tiny values, inf, nan), with short rows
# and carriage returns.
cp -r examples "$work/cases/example"
mkdir "$work/cases/realistic" "$work/cases/odd"
"$native_bin/gen_take" "$work/cases/realistic" 20000
"$native_bin/gen_take" "$work/cases/odd" 3000 odd
# The refusals: a capture file whose motion file is missing, and inputs that do not exist.
mkdir "$work/cases/refusals"
cp examples/old.bod examples/new.bod "$work/cases/refusals"
sed 's/^filename .*/filename nowhere.dat/' examples/walk.cap >"$work/cases/refusals/walk.cap"
cp -r "$work/cases/." "$work/native/"
cp -r "$work/cases/." "$work/arm64/"

# step CASE NAME PROGRAM ARGS...: PROGRAM with ARGS in the case's folder, natively and
# under qemu; the standard output, standard error and exit status of each go to
# SIDE/messages/CASE.NAME.{out,err,status}.
step() {
  local case=$1 name=$2 program=$3
  shift 3
  local side
  for side in native arm64; do
    local log=$work/$side/messages/$case.$name status=0
    if [ "$side" = native ]; then
      (cd "$work/$side/$case" && "$native_bin/$program" "$@") >"$log.out" 2>"$log.err" ||
        status=$?
    else
      (cd "$work/$side/$case" &&
        qemu-aarch64 -L /usr/aarch64-linux-gnu "$arm_bin/$program" "$@") >"$log.out" \
        2>"$log.err" || status=$?
    fi
    echo "$status" >"$log.status"
  done
}

# Each take: the report before the run (a preview), the run, the report after it (the
# motion file on disk against the report's own conversion), then a rerun, which finds the
# take converted and refuses, and its report to a named page.
for case in example realistic odd; do
  cap=take.cap
  [ "$case" = example ] && cap=walk.cap
  step "$case" 1-preview trelvin-report old.bod new.bod "$cap"
  step "$case" 2-run trelvin old.bod new.bod "$cap"
  step "$case" 3-report trelvin-report old.bod new.bod "$cap"
  step "$case" 4-rerun trelvin old.bod new.bod "$cap"
  step "$case" 5-report trelvin-report old.bod new.bod "$cap" rerun.html
done
step refusals usage trelvin
step refusals report-usage trelvin-report
step refusals no-motion-file trelvin old.bod new.bod walk.cap
step refusals report-no-motion-file trelvin-report old.bod new.bod walk.cap
step refusals no-body trelvin missing.bod new.bod walk.cap
step refusals no-capture trelvin old.bod new.bod missing.cap
step refusals report-no-capture trelvin-report old.bod new.bod missing.cap

# The reason lines give absolute paths, each side's own folder: named alike before the
# comparison.
for side in native arm64; do
  sed -i "s|$work/$side/|$work/SIDE/|g" "$work/$side"/messages/*.out
done

# The same files on both sides, each identical, or identical once "-nan" reads " nan".
cd "$work"
if ! diff <(cd native && find . | sort) <(cd arm64 && find . | sort); then
  echo "arm64: the two runs left different files (< native, > arm64)"
  exit 1
fi
same=0
nan_sign=0
failed=0
while IFS= read -r path; do
  if cmp -s "native/$path" "arm64/$path"; then
    same=$((same + 1))
  elif cmp -s <(sed 's/-nan/ nan/g' "native/$path") <(sed 's/-nan/ nan/g' "arm64/$path"); then
    nan_sign=$((nan_sign + 1))
    echo "arm64: $path: $(diff "native/$path" "arm64/$path" | grep -c '^<') lines differ" \
      "in the sign of a NaN only"
  else
    failed=$((failed + 1))
    echo "arm64: $path differs (< native, > arm64):"
    diff "native/$path" "arm64/$path" | head -c 2000 || true
    echo
  fi
done < <(cd native && find . -type f | sort)
echo "arm64: $same files identical, $nan_sign identical but for the sign of a NaN," \
  "$failed different ($((SECONDS - start)) s so far)"
[ "$failed" -eq 0 ] && [ "$same" -gt 0 ]
cd "$root"

# The suite under qemu (CMake runs each test through the toolchain's emulator), all but:
# - the install tests, which build client programs with this machine's tools against the
#   installed package: nothing in them depends on the processor the tool runs on;
# - the report in a browser (its rendering and its layout): the page is compared byte
#   for byte above, and the browser stage renders it;
# - BbVector.FailedGrowthLeavesListUnchanged: qemu-user takes a program's address-space
#   limit (setrlimit RLIMIT_AS) without applying it, so the growth that the test expects
#   the allocator to refuse succeeds.
cmake --build build-arm64 -j2
ctest --test-dir build-arm64 --output-on-failure --no-tests=error -j2 --timeout 900 \
  -E '^(Install\.|Report\..*InABrowser$|BbVector\.FailedGrowthLeavesListUnchanged$)'
echo "arm64 stage: $((SECONDS - start)) s"
