#!/usr/bin/env python3
"""Reads a report page with the standard library's HTML parser and prints what the
tests look at, one item a line (fields separated by tabs):

  error <what>                 the markup is not well nested, or loads something
  joint <cell> <cell> ...      a row of the joint table, cell texts
  ignored <text>               an item of the list of ignored lines
  figure <caption> <jumps>     a plot's caption and its jump line
  marks <count>                the jump strokes of the figure before
  gimbal <count>               the shaded runs of the figure before
  text <text>                  all the page's text, on one line

Usage: page.py REPORT.html
"""
import re
import sys
from html.parser import HTMLParser

VOID = {"meta", "link", "br", "img", "input", "hr", "col", "area", "base", "wbr",
        "source", "track", "embed", "param"}
# SVG elements written self-closed.
SELF_CLOSED = {"rect", "line", "path", "circle", "polyline"}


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
        self.figures = []
        self.caption = None
        self.jumps = None
        self.in_table = None
        self.classes = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name in ("src", "href"):
            if name in attrs:
                self.errors.append(f"<{tag} {name}> loads something")
        if tag in ("script", "iframe", "object", "link"):
            self.errors.append(f"a <{tag}> element")
        if tag in VOID:
            return
        self.stack.append(tag)
        cls = attrs.get("class", "")
        if tag == "table":
            self.in_table = cls
        if tag == "tr" and self.in_table == "joints":
            self.row = []
        if tag == "td" and self.row is not None:
            self.cell = []
        if tag == "li" and "ignored" in self.stack_classes:
            self.item = []
        if tag == "figure":
            self.figures.append({"caption": "", "jumps": "", "marks": 0, "gimbal": 0})
        if tag == "figcaption":
            self.caption = []
        if tag == "p" and cls == "jumps":
            self.jumps = []
        if tag == "path" and cls == "jump" and self.figures:
            self.figures[-1]["marks"] = attrs.get("d", "").count("M")
        if tag == "rect" and cls == "gimbal" and self.figures:
            self.figures[-1]["gimbal"] += 1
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
        self.classes.pop()
        if tag == "table":
            self.in_table = None
        if tag == "td" and self.cell is not None:
            self.row.append("".join(self.cell).strip())
            self.cell = None
        if tag == "tr" and self.row is not None:
            if self.row:
                self.rows.append(self.row)
            self.row = None
        if tag == "li" and self.item is not None:
            self.ignored.append("".join(self.item).strip())
            self.item = None
        if tag == "figcaption" and self.caption is not None:
            self.figures[-1]["caption"] = "".join(self.caption).strip()
            self.caption = None
        if tag == "p" and self.jumps is not None:
            self.figures[-1]["jumps"] = "".join(self.jumps).strip()
            self.jumps = None

    def handle_data(self, data):
        self.text.append(data)
        for part in (self.cell, self.item, self.caption, self.jumps):
            if part is not None:
                part.append(data)

    @property
    def stack_classes(self):
        return set(" ".join(self.classes).split())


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
    flat = lambda s: re.sub(r"\s+", " ", s)
    for e in page.errors:
        print("error\t" + e)
    for r in page.rows:
        print("joint\t" + "\t".join(flat(c) for c in r))
    for i in page.ignored:
        print("ignored\t" + flat(i))
    for f in page.figures:
        print("figure\t" + flat(f["caption"]) + "\t" + flat(f["jumps"]))
        print("marks\t%d" % f["marks"])
        print("gimbal\t%d" % f["gimbal"])
    print("text\t" + flat("".join(page.text)))


main()
