#!/usr/bin/env python3
"""Reads trelvin-report's index page with the standard library's HTML parser and its JSON
with the json module, checks that they agree, and prints what the tests look at, one
item a line (fields separated by tabs):

  error <what>           the markup is not well nested, loads something, has no
                         Content-Security-Policy, a link does not resolve, a take is
                         listed twice, the JSON disagrees with the page, or a take's
                         counts in it with the take's own JSON
  heading <text>         each h2, in order
  summary <text>         the sentence at the top
  take <group> <capture> <link> <details>
                         each take in the order of its group (unread, look, clean);
                         details: the reason (unread) or the counts and the first
                         finding (look); links are checked to resolve to a file

Usage: index.py INDEX.html INDEX.json
"""
import json
import os
import sys
import urllib.parse
from html.parser import HTMLParser

VOID = {"meta", "link", "br", "img", "input", "hr", "col", "area", "base", "wbr"}


class Index(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors = [], []
        self.headings, self.takes = [], []
        self.group = None
        self.item = None
        self.text = None
        self.summary = None
        self.csp = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "meta" and attrs.get("http-equiv") == "Content-Security-Policy":
            self.csp = "default-src 'none'" in attrs.get("content", "")
        if tag in ("script", "iframe", "object", "link", "img", "embed") or "src" in attrs:
            self.errors.append(f"<{tag}> loads something")
        if any(a.startswith("on") for a in attrs):
            self.errors.append(f"<{tag}> has an event handler")
        if tag in VOID:
            return
        self.stack.append(tag)
        if tag == "section":
            self.group = attrs.get("id")
        if tag in ("h2",) or (tag == "p" and attrs.get("id") == "summary"):
            self.text = []
        if tag == "li" and self.group in ("unread", "look", "clean"):
            self.item = {"group": self.group, "link": "", "text": [], "capture": None}
        if tag == "a" and self.item is not None:
            self.item["link"] = attrs.get("href", "")
            self.item["capture"] = []
        if tag == "b" and self.item is not None and self.group == "unread":
            self.item["capture"] = []

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> does not close {self.stack[-1:] or 'anything'}")
            return
        self.stack.pop()
        if tag == "h2":
            self.headings.append("".join(self.text))
            self.text = None
        if tag == "p" and self.text is not None:
            self.summary = "".join(self.text)
            self.text = None
        if tag in ("a", "b") and self.item is not None and isinstance(self.item["capture"], list):
            self.item["capture"] = "".join(self.item["capture"])
        if tag == "li" and self.item is not None:
            self.takes.append(self.item)
            self.item = None

    def handle_data(self, data):
        if self.text is not None:
            self.text.append(data)
        if self.item is not None:
            if isinstance(self.item["capture"], list):
                self.item["capture"].append(data)
            else:
                self.item["text"].append(data)


def main():
    page_path, json_path = sys.argv[1], sys.argv[2]
    parser = Index()
    parser.feed(open(page_path, encoding="utf-8").read())
    parser.close()
    errors = parser.errors
    if not parser.csp:
        errors.append("no Content-Security-Policy of default-src 'none'")
    folder = os.path.dirname(os.path.abspath(page_path))
    seen = set()
    lines = [f"heading\t{h}" for h in parser.headings]
    lines.append(f"summary\t{parser.summary}")
    for take in parser.takes:
        if take["capture"] in seen:
            errors.append(f"{take['capture']} is listed twice")
        seen.add(take["capture"])
        if take["link"]:
            target = os.path.join(folder, urllib.parse.unquote(take["link"]))
            if not os.path.isfile(target):
                errors.append(f"the link {take['link']} does not resolve")
        details = "".join(take["text"]).strip()
        lines.append(f"take\t{take['group']}\t{take['capture']}\t{take['link']}\t{details}")
    facts = json.load(open(json_path, encoding="utf-8"))
    if facts["summary"] != parser.summary:
        errors.append("the JSON's summary differs from the page's")
    listed = [(t["group"], t["capture"]) for t in parser.takes]
    in_json = [(g, t["capture"]) for g in ("unread", "look", "clean") for t in facts[g]]
    if listed != in_json:
        errors.append(f"the JSON lists {in_json}, the page {listed}")
    if facts["takes"] != len(parser.takes):
        errors.append("the JSON's take count differs")
    for group in ("look", "clean"):
        for t in facts[group]:
            if not os.path.isfile(t["json"]):
                errors.append(f"the take's JSON {t['json']} is missing")
            elif "findingCounts" in t:  # an index of reports, not of comparisons
                own = json.load(open(t["json"], encoding="utf-8"))
                if (t["rows"], t["findingCounts"]) != (own["rows"], own["findingCounts"]):
                    errors.append(f"the index's counts of {t['capture']} differ from its JSON")
            if urllib.parse.unquote(
                    next(x["link"] for x in parser.takes if x["capture"] == t["capture"])
            ) != t["link"]:
                errors.append(f"the JSON's link of {t['capture']} differs")
    for e in errors:
        print("error\t" + e)
    for line in lines:
        print(line)


main()
