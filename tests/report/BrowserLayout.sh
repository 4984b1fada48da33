#!/usr/bin/env bash
# The report's layout in headless Chromium at 1280 and 420 px (tests/report/layout.js),
# on the example, on a generated 60-joint take with jumps and on a take shaped like real
# exports (31 joints, six decimals, mostly identity corrections). Needs node, Debian's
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
CHROMIUM=$browser NODE_PATH=$modules timeout 240 node "$source/tests/report/layout.js" \
  "$work/example/walk.dat.html" "$work/generated/take.dat.html" "$work/exported/take.dat.html"
