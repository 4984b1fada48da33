#!/usr/bin/env bash
# Renders the example's report in a real browser, headless: the screenshot must not be
# blank and the rendered DOM must name every joint of the example. Exits 77 (skipped)
# with a message when no Chromium is installed.
#
#   RenderInBrowser.sh REPORT_BINARY SOURCE_DIR WORK_DIR
set -euo pipefail
report=$1 source=$2 work=$3
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "skipped: no chromium is installed (apt-get install chromium)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cp -r "$source/examples" "$work/run"
(cd "$work/run" && "$report" old.bod new.bod walk.cap >/dev/null)
page=$work/run/walk.dat.html
flags=(--headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile")
timeout 120 "$browser" "${flags[@]}" --window-size=1200,2000 --screenshot="$work/shot.png" \
  "file://$page" >"$work/browser.log" 2>&1
timeout 120 "$browser" "${flags[@]}" --dump-dom "file://$page" >"$work/dom.html" 2>>"$work/browser.log"
python3 - "$work/shot.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", data[16:24])
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
raw = zlib.decompress(idat)
# Filtered scanlines: a blank page filters to nearly all zero bytes.
busy = sum(1 for b in raw if b) / len(raw)
print(f"screenshot {width}x{height}, {busy:.1%} of its filtered bytes not zero")
assert busy > 0.01, "the screenshot is blank"
PY
missing=0
for joint in $(sed -n 's/^name //p' "$source/examples/old.bod"); do
  grep -q ">$joint<" "$work/dom.html" || { echo "the rendered page lacks the joint $joint"; missing=1; }
done
[ $missing = 0 ] && echo "the rendered page names every joint"
exit $missing
