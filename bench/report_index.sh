#!/usr/bin/env bash
# The many-takes call of trelvin-report against single reports, on a library of
# exported-shape takes (gen_take ... real): TAKES copies of one take of ROWS rows, each
# under a motion file of its own. Prints the wall time of the TAKES single reports run one
# after another, of the one call that reports them all with the index, their ratio, the
# index page's size, and the peak resident set of a single report and of every process of
# the call (GNU time's maximum over the call and its workers).
#
#   report_index.sh BIN_DIR WORK_DIR TAKES ROWS [singles]
#
# BIN_DIR holds trelvin-report and gen_take; "singles" also times the single reports
# (left out for large libraries, where only the call is timed).
set -euo pipefail
bin=$1 work=$2 takes=$3 rows=$4 singles=${5:-}
rm -rf "$work" && mkdir -p "$work/one" "$work/takes"
"$bin/gen_take" "$work/one" "$rows" real >/dev/null
cp "$work/one/old.bod" "$work/one/new.bod" "$work/"
for i in $(seq -w 1 "$takes"); do
  cp "$work/one/take.dat" "$work/takes/t$i.dat"
  sed "s#^filename .*#filename takes/t$i.dat#" "$work/one/take.cap" >"$work/takes/t$i.cap"
done
cd "$work"
seconds() { python3 -c 'import sys, time; print(f"{time.time():.3f}")'; }
if [ -n "$singles" ]; then
  start=$(seconds)
  /usr/bin/time -f "%U %S" -o singles.cpu bash -c 'for cap in takes/t*.cap; do
    "$0" old.bod new.bod "$cap" >/dev/null; done' "$bin/trelvin-report"
  end=$(seconds)
  single=$(python3 -c "print(f'{$end - $start:.2f}')")
  echo "$takes single reports one after another: $single s," \
    "$(awk '{print $1 + $2}' singles.cpu) s of processor time"
  /usr/bin/time -f "%M" -o single.rss "$bin/trelvin-report" old.bod new.bod takes/t1.cap \
    >/dev/null 2>&1 || /usr/bin/time -f "%M" -o single.rss "$bin/trelvin-report" old.bod \
    new.bod "$(ls takes/t*.cap | head -1)" >/dev/null
  echo "peak RSS of a single report: $(cat single.rss) kB"
fi
rm -f takes/*.html takes/*.json
start=$(seconds)
/usr/bin/time -f "%M %U %S" -o call.rss "$bin/trelvin-report" old.bod new.bod takes/t*.cap \
  index.html >call.out || true
end=$(seconds)
call=$(python3 -c "print(f'{$end - $start:.2f}')")
echo "one call over $takes takes (index and JSON): $call s," \
  "$(awk '{print $2 + $3}' call.rss) s of processor time"
[ -n "$singles" ] && python3 -c "print(f'ratio call / singles: {$call / $single:.2f}')"
echo "index page: $(stat -c %s index.html) bytes, its JSON: $(stat -c %s index.json) bytes"
echo "peak RSS of the call's largest process: $(awk '{print $1}' call.rss) kB"
echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
tail -1 call.out
