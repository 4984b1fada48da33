#!/usr/bin/env bash
# The report's layout in headless Chromium at 360, 420, 1280 and 2560 px
# (tests/report/layout.js), on the example, on a generated 60-joint take with jumps, on a
# take shaped like real exports (31 joints, six decimals, mostly identity corrections)
# and on the index of a library of 122 takes (previews of 3 to 640 rows, a missing
# capture file, a motion file that is a directory), on the comparison of the generated
# take with a second new body whose rest rotations are edited (--against) and on the
# comparisons' index of the library; then, for running and loading
# nothing, a page whose joint name is markup and a copy with markup put in by hand. Needs node, Debian's
# chromium and puppeteer-core from npm in NODE_MODULES (.ci/run installs all three);
# exits 77 (skipped) with a message when one is missing.
#
#   BrowserLayout.sh REPORT_BINARY GEN_TAKE SOURCE_DIR WORK_DIR NODE_MODULES
set -euo pipefail
report=$1 gen_take=$2 source=$3 work=$4 modules=$5
browser=$(command -v chromium || true)
if ! command -v node >/dev/null || [ -z "$browser" ] || [ ! -d "$modules/puppeteer-core" ]; then
  echo "skipped: the layout test needs node, chromium and puppeteer-core in $modules" \
    "(.ci/run installs them: apt-get install chromium nodejs npm;" \
    "npm install --prefix $(dirname "$modules") puppeteer-core)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work/generated" "$work/exported"
cp -r "$source/examples" "$work/example"
(cd "$work/example" && "$report" old.bod new.bod walk.cap >/dev/null)
"$gen_take" "$work/generated" 1000
(cd "$work/generated" && "$report" old.bod new.bod take.cap >report.out)
grep -q "jumps of more than 180 degrees" "$work/generated/report.out" ||
  { echo "the generated take has no jump"; exit 1; }
"$gen_take" "$work/exported" 2600 real
(cd "$work/exported" && "$report" old.bod new.bod take.cap >/dev/null)
library=$work/library
mkdir -p "$library"
for i in $(seq -w 1 120); do
  rows=$((10#$i % 4 == 0 ? 3 : 40 + 5 * 10#$i))
  mkdir -p "$library/t$i" && "$gen_take" "$library/t$i" $rows real >/dev/null
  sed "s#^filename #filename t$i/#" "$library/t$i/take.cap" >"$library/t$i.cap"
done
cp "$library/t001/old.bod" "$library/t001/new.bod" "$library/"
sed "s#^filename .*#filename folder.dat#" "$library/t001.cap" >"$library/folder.cap"
mkdir -p "$library/folder.dat"
status=0
(cd "$library" && "$report" old.bod new.bod t*.cap missing.cap folder.cap index.html \
  >report.out) || status=$?
[ $status = 1 ] || { echo "the library's call exited with $status, not 1"; exit 1; }
grep -q "^2 takes could not be read, " "$library/report.out" ||
  { echo "the library's call does not say 2 takes could not be read"; exit 1; }

# The comparisons: the generated take against a new body with every third rest rotation
# turned, and the library's takes against the same edit of theirs.
awk '/^xfm/ && ++n % 3 == 0 { $5 += 20 } 1' "$work/generated/new.bod" >"$work/generated/new2.bod"
(cd "$work/generated" && "$report" --against new2.bod old.bod new.bod take.cap compared.html \
  >compared.out)
grep -q "^Largest change: " "$work/generated/compared.out" ||
  { echo "the comparison of the generated take shows no change"; exit 1; }
awk '/^xfm/ && ++n % 3 == 0 { $5 += 20 } 1' "$library/new.bod" >"$library/new2.bod"
status=0
(cd "$library" && "$report" --against new2.bod old.bod new.bod t*.cap missing.cap \
  compared.html >compared.out) || status=$?
[ $status = 1 ] || { echo "the library's comparison exited with $status, not 1"; exit 1; }

hostile=$work/hostile name='<script>alert(1)</script><img/src=x/onerror=alert(2)>'
mkdir -p "$hostile"
printf 'bgnsite\nname %s\nxfm 0 1 0 0 0 0\nendsite\n' "$name" >"$hostile/old.bod"
printf 'bgnsite\nname %s\nxfm 0 1 0 0 0 5\nendsite\n' "$name" >"$hostile/new.bod"
printf 'bgninput\nfilename walk.dat\nendinput\nobject joint body.%s\ncapture %s 1 1\nbgntracks\nzrot\nendtracks\n' \
  "$name" "$name" >"$hostile/walk.cap"
printf '179\n-179\n10\n' >"$hostile/walk.dat"
(cd "$hostile" && "$report" old.bod new.bod walk.cap >/dev/null)
sed 's#<body>#<body><script>alert(3)</script><img src="x" onerror="alert(4)">#' \
  "$hostile/walk.dat.html" >"$hostile/injected.html"

CHROMIUM=$browser NODE_PATH=$modules timeout 280 node "$source/tests/report/layout.js" \
  "$work/example/walk.dat.html" "$work/generated/take.dat.html" "$work/exported/take.dat.html" \
  "$library/index.html" "$work/generated/compared.html" "$library/compared.html" --hostile "$hostile/walk.dat.html" "$hostile/injected.html"
