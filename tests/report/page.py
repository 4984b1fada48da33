#!/usr/bin/env python3
"""Reads a report page with the standard library's HTML parser and prints what the
tests look at, one item a line (fields separated by tabs):

  error <what>                 the markup is not well nested, loads something, or a
                               plot breaks a rule of its geometry (below)
  finding <href> <text>        an item of the findings at the top
  joint <cell> <cell> ...      a row of the joint table, cell texts
  ignored <text>               an item of the list of ignored lines
  figure <caption> <jumps>     a joint's figure: its caption and its jump lines
  plot <joint> <fields>        one channel of the figure before, as name=value fields:
                               columns (of the time axis), grid (value labels, degrees),
                               zero (the labels marked zero), rows (row labels), strokes
                               (subpaths of the recorded and the converted series), shade
                               (shaded spans as x+width in view box units), marks (x of
                               each jump mark)
  text <text>                  all the page's text, on one line

The geometry rules, checked on every plot: the plot is as wide as its container (no
fixed width) with at most 800 pixel columns; 3 to 6 value labels k*s apart, s 1, 2 or 5
times a power of ten, the grid lines at the labels, only the 0 line and label marked
zero; every coordinate a finite number inside the view box; every vertex of a series and
every mark at the centre of a pixel column; row labels from row 1 up to at most the last
row, each over the column of its row.

Usage: page.py REPORT.html
"""
import math
import re
import sys
from html.parser import HTMLParser

VOID = {"meta", "link", "br", "img", "input", "hr", "col", "area", "base", "wbr",
        "source", "track", "embed", "param"}
NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def path_commands(d):
    """The commands of a path as (letter, [numbers])."""
    return [(m.group(1), [float(n) for n in NUMBER.findall(m.group(2))])
            for m in re.finditer(r"([A-Za-z])([^A-Za-z]*)", d)]


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []
        self.text = []
        self.rows = []
        self.row = None
        self.cell = None
        self.ignored = []
        self.item = None
        self.findings = []
        self.finding = None
        self.figures = []
        self.caption = None
        self.jumps = None
        self.in_table = None
        self.classes = []
        self.plot = None      # the channel being read
        self.label = None     # (kind, attrs, text parts) of a label being read
        self.facts = {}
        self.fact = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name in ("src", "href"):
            if name in attrs and not (name == "href" and attrs[name].startswith("#")):
                self.errors.append(f"<{tag} {name}> loads something")
        if tag in ("script", "iframe", "object", "link", "img", "embed"):
            self.errors.append(f"a <{tag}> element")
        if any(a.startswith("on") for a in attrs):
            self.errors.append(f"<{tag}> has an event handler")
        if tag in VOID:
            return
        self.stack.append(tag)
        cls = attrs.get("class") or ""
        if tag == "table":
            self.in_table = cls
        if tag == "tr" and self.in_table == "joints":
            self.row = []
        if tag == "tr" and self.in_table == "facts":
            self.fact = []
        if (tag == "td" and self.row is not None) or \
                (tag in ("td", "th") and self.fact is not None):
            self.cell = []
        if tag == "li" and "ignored" in self.stack_classes:
            self.item = []
        if tag == "a" and "findings" in self.stack_classes:
            self.finding = [attrs.get("href", ""), []]
        if tag == "figure":
            self.figures.append({"caption": "", "jumps": [], "plots": []})
        if tag == "figcaption":
            self.caption = []
        if tag == "p" and cls == "jumps":
            self.jumps = []
        if tag == "div" and cls == "chan" and self.figures:
            self.plot = {"grid": [], "zero": [], "gridlines": [], "zerolines": 0,
                         "strokes": [], "shade": [], "marks": [], "viewbox": None,
                         "width": None, "paths": []}
            self.figures[-1]["plots"].append(self.plot)
        if tag == "span" and self.plot is not None and "yl" in self.stack_classes:
            self.label = ("grid", attrs, [])
        if tag == "span" and "xl" in self.stack_classes and "row" in cls.split():
            self.label = ("row", attrs, [])
        if tag == "svg" and self.plot is not None:
            self.plot["viewbox"] = attrs.get("viewbox")
            self.plot["width"] = attrs.get("width")
        if tag == "line" and self.plot is not None and "grid" in cls.split():
            self.plot["gridlines"].append(float(attrs.get("y1", "nan")))
            if attrs.get("y1") != attrs.get("y2"):
                self.errors.append("a grid line that is not level")
            if "zero" in cls.split():
                self.plot["zerolines"] += 1
        if tag == "path" and self.plot is not None:
            d = attrs.get("d", "")
            self.plot["paths"].append(d)
            if cls in ("rec", "conv"):
                self.plot["strokes"].append(d.count("M"))
            if cls == "jump":
                self.plot["marks"] = [int(n[0]) for c, n in path_commands(d) if c == "M"]
        if tag == "rect" and cls == "gimbal" and self.plot is not None:
            self.plot["shade"].append((attrs.get("x"), attrs.get("width"),
                                       attrs.get("y"), attrs.get("height")))
        self.classes.append(cls)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes <{self.stack[-1] if self.stack else 'nothing'}>")
            return
        self.stack.pop()
        cls = self.classes.pop()
        if tag == "table":
            self.in_table = None
        if tag in ("td", "th") and self.cell is not None:
            (self.row if self.row is not None else self.fact).append("".join(self.cell).strip())
            self.cell = None
        if tag == "tr" and self.row is not None:
            if self.row:
                self.rows.append(self.row)
            self.row = None
        if tag == "tr" and self.fact is not None:
            if len(self.fact) == 2:
                self.facts[self.fact[0]] = self.fact[1]
            self.fact = None
        if tag == "li" and self.item is not None:
            self.ignored.append("".join(self.item).strip())
            self.item = None
        if tag == "a" and self.finding is not None:
            self.findings.append((self.finding[0], "".join(self.finding[1]).strip()))
            self.finding = None
        if tag == "figcaption" and self.caption is not None:
            self.figures[-1]["caption"] = "".join(self.caption).strip()
            self.caption = None
        if tag == "p" and self.jumps is not None:
            self.figures[-1]["jumps"].append("".join(self.jumps).strip())
            self.jumps = None
        if tag == "span" and self.label is not None:
            kind, attrs, parts = self.label
            text = "".join(parts).strip()
            if kind == "grid":
                self.plot["grid"].append((text, attrs.get("style", "")))
                if "zero" in (attrs.get("class") or "").split():
                    self.plot["zero"].append(text)
            else:
                self.figures[-1].setdefault("rows", []).append((text, attrs.get("style", "")))
            self.label = None
        if tag == "div" and cls == "chan":
            self.plot = None

    def handle_data(self, data):
        self.text.append(data)
        for part in (self.cell, self.item, self.caption, self.jumps,
                     self.finding[1] if self.finding else None,
                     self.label[2] if self.label else None):
            if part is not None:
                part.append(data)

    @property
    def stack_classes(self):
        return set(" ".join(self.classes).split())


def percent(style, name):
    m = re.search(name + r":(-?[\d.]+)%", style)
    return float(m.group(1)) if m else None


def check_plot(name, plot, rows, row_labels, errors):
    """The geometry rules of one channel; appends what breaks them to errors."""
    def fail(what):
        errors.append(f"{name}: {what}")

    if plot["width"] not in (None, "100%"):
        fail(f"a fixed width {plot['width']}")
    box = [float(v) for v in (plot["viewbox"] or "").split()] if plot["viewbox"] else []
    if len(box) != 4 or box[0] != 0 or box[1] != 0 or box[3] != 1000:
        fail(f"view box {plot['viewbox']}")
        return None
    width = box[2]
    columns = int(width) // 2
    if width != 2 * columns or not 1 <= columns <= 800 or (rows and columns > rows):
        fail(f"{width} view box units for {rows} rows")
    for d in plot["paths"]:
        if re.search(r"nan|inf", d, re.I):
            fail("a coordinate that is not a number")

    # Value labels and grid lines.
    values = []
    for text, style in plot["grid"]:
        m = re.fullmatch(r"(-?\d+)°", text)
        if not m:
            fail(f"a value label {text!r}")
            continue
        values.append(int(m.group(1)))
    if not 3 <= len(values) <= 6:
        fail(f"{len(values)} value labels")
    steps = {b - a for a, b in zip(values[1:], values)}
    if len(steps) > 1 or any(s <= 0 for s in steps):
        fail(f"value labels {values} not evenly spaced from the top down")
    for s in (s for s in steps if s > 0):
        power = 10 ** int(math.floor(math.log10(s)))
        if s / power not in (1, 2, 5):
            fail(f"a grid step of {s}")
    if plot["zero"] != (["0°"] if 0 in values else []):
        fail(f"labels marked zero: {plot['zero']}")
    if plot["zerolines"] != (1 if 0 in values else 0):
        fail(f"{plot['zerolines']} grid lines marked zero")
    if len(plot["gridlines"]) != len(values):
        fail("grid lines and labels differ in number")
    for (text, style), y in zip(plot["grid"], plot["gridlines"]):
        if percent(style, "top") is None or abs(percent(style, "top") - y / 10) > 1e-6:
            fail(f"the label {text} is not on its grid line")
    if values and (plot["gridlines"][0] != 0 or plot["gridlines"][-1] != 1000):
        fail("the labelled range is not the plot's height")

    # Series: every vertex at a column's centre, inside the box.
    for d in plot["paths"]:
        x = y = 0.0
        commands = path_commands(d)
        for i, (c, n) in enumerate(commands):
            if c == "M" and (i + 1 == len(commands) or commands[i + 1][0] == "M"):
                fail(f"a stroke of a single point at x={n[0]}: nothing is drawn")
            if c == "M":
                x, y = n[0], n[1]
                lone = i + 1 < len(commands) and commands[i + 1][0] == "h"
                if not lone and int(x) % 2 != 1:
                    fail(f"a vertex off a column's centre at x={x}")
            elif c == "l":
                x, y = x + n[0], y + n[1]
                if int(x) % 2 != 1:
                    fail(f"a vertex off a column's centre at x={x}")
            elif c == "v":
                y += n[0]
            elif c == "h":
                x += n[0]
            if not (0 <= x <= width and 0 <= y <= 1000):
                fail(f"a point outside the plot: {x},{y}")
    for x in plot["marks"]:
        if x % 2 != 1 or not 0 < x < width:
            fail(f"a jump mark off a column's centre at x={x}")
    for x, w, y, h in plot["shade"]:
        if int(x) % 2 or int(w) % 2 or int(w) <= 0 or int(x) + int(w) > width or \
                y != "0" or h != "1000":
            fail(f"a shaded span {x}+{w} off the columns")

    # Row labels: row 1 to at most the last row, each over its row's column.
    numbers = [int(t) for t, _ in row_labels if t.isdigit()]
    if not numbers or numbers[0] != 1 or numbers != sorted(set(numbers)) or \
            numbers[-1] > rows:
        fail(f"row labels {numbers} for {rows} rows")
    bins = min(rows, 800)
    for text, style in row_labels:
        left = percent(style, "left")
        if left is None or not 0 < left <= 100:
            fail(f"the row label {text} outside the plot")
        elif columns == bins and text.isdigit():
            column = (int(text) - 1) * bins // rows
            if abs(left - (2 * column + 1) * 100 / width) > 1e-3:
                fail(f"the row label {text} at {left}% is not over its row")
    return columns


def main():
    with open(sys.argv[1], "rb") as f:
        html = f.read().decode("utf-8", errors="replace")
    page = Page()
    page.feed(html)
    page.close()
    if page.stack:
        page.errors.append("unclosed: " + " ".join(page.stack))
    if not html.startswith("<!DOCTYPE html>"):
        page.errors.append("no doctype")
    rows = int(page.facts.get("Rows", "0"))
    flat = lambda s: re.sub(r"\s+", " ", s)
    out = []
    for f in page.figures:
        out.append("figure\t" + flat(f["caption"]) + "\t" + " | ".join(flat(j) for j in f["jumps"]))
        for p in f["plots"]:
            columns = check_plot(flat(f["caption"]), p, rows, f.get("rows", []), page.errors)
            fields = {
                "columns": columns,
                "grid": ",".join(t.rstrip("°") for t, _ in p["grid"]),
                "zero": ",".join(p["zero"]),
                "rows": ",".join(t for t, _ in f.get("rows", [])),
                "strokes": ",".join(str(s) for s in p["strokes"]),
                "shade": ",".join(f"{x}+{w}" for x, w, _, _ in p["shade"]),
                "marks": ",".join(str(m) for m in p["marks"]),
            }
            out.append("plot\t" + "\t".join(f"{k}={v}" for k, v in fields.items()))
    for e in page.errors:
        print("error\t" + e)
    for href, text in page.findings:
        print("finding\t" + href + "\t" + flat(text))
    for r in page.rows:
        print("joint\t" + "\t".join(flat(c) for c in r))
    for i in page.ignored:
        print("ignored\t" + flat(i))
    for line in out:
        print(line)
    print("text\t" + flat("".join(page.text)))


main()
