#!/usr/bin/env python3
"""Reads trelvin-report's JSON facts with Python's json module, checks every field's type
as the man page describes it, and prints the facts one a line (fields separated by tabs):

  error <what>                                  a field is missing or of another type
  state <state> <differingRow>
  rows <rows> <rowWidth>
  counts <corrected> <reExpressed> <roundedOnly> <notConverted>
  findingCounts <jumpsMade> <jumpsRecorded> <gimbalRows> <ignored> <longRows> <noMotion>
  joint <name> <class> <inNewBody> <correction> <largestChange> <jumps> <gimbalLock>
                (gimbalLock: count:first-last:ranges, each range first-last)
  finding <text>
  noMotion <name>
  ignored <file> <line> <text>

Usage: facts.py FACTS.json
"""
import json
import sys

errors = []


def expect(value, kinds, where):
    if not isinstance(value, kinds) or isinstance(value, bool) and bool not in kinds:
        errors.append(f"{where}: {value!r} is not {kinds}")
    return value


def main():
    with open(sys.argv[1], "rb") as f:
        facts = json.loads(f.read().decode("utf-8"))
    num = (int, float)
    for key in ("oldBody", "newBody", "capture", "motionFile", "movedAside", "recording"):
        expect(facts["inputs"][key], (str,), "inputs." + key)
    expect(facts["state"], (str,), "state")
    if facts["state"] not in ("preview", "converted", "edited", "moved-aside only"):
        errors.append("state " + facts["state"])
    expect(facts["differingRow"], (int, type(None)), "differingRow")
    expect(facts["rows"], (int,), "rows")
    expect(facts["rowWidth"], (int,), "rowWidth")
    counts = facts["counts"]
    for key in ("corrected", "reExpressed", "roundedOnly", "notConverted"):
        expect(counts[key], (int,), "counts." + key)
    if sum(counts.values()) != len(facts["joints"]):
        errors.append("the counts do not add up to the joints")
    kinds = ("jumpsMade", "jumpsRecorded", "gimbalRows", "ignored", "longRows", "noMotion")
    for key in kinds:
        expect(facts["findingCounts"][key], (int,), "findingCounts." + key)
    lines = [f"state\t{facts['state']}\t{facts['differingRow']}",
             f"rows\t{facts['rows']}\t{facts['rowWidth']}",
             "counts\t" + "\t".join(str(counts[k]) for k in
                                    ("corrected", "reExpressed", "roundedOnly", "notConverted")),
             "findingCounts\t" + "\t".join(str(facts["findingCounts"][k]) for k in kinds)]
    for j in facts["joints"]:
        expect(j["name"], (str,), "joint name")
        if j["class"] not in ("corrected", "re-expressed", "rounded only", "not converted"):
            errors.append("class " + repr(j["class"]))
        expect(j["inNewBody"], (bool,), "inNewBody")
        for c in j["correction"]:
            expect(c, num + (type(None),), "correction")
        expect(j["largestChange"], num + (type(None),), "largestChange")
        jumps = []
        for jump in j["jumps"]:
            expect(jump["column"], (int,), "jump column")
            expect(jump["axis"], (str,), "jump axis")
            expect(jump["rows"]["count"], (int,), "jump count")
            jumps.append(f"{jump['column']}{jump['axis']}:{jump['rows']['count']}:" +
                         ",".join(str(r) for r in jump["rows"]["first"]))
        g = j["gimbalLock"]
        gimbal = "" if g is None else f"{g['count']}:{g['first']}-{g['last']}:" + ",".join(
            f"{first}-{last}" for first, last in g["ranges"])
        lines.append("\t".join(["joint", repr(j["name"]), j["class"], str(j["inNewBody"]),
                                ",".join(str(c) for c in j["correction"]),
                                str(j["largestChange"]), " ".join(jumps), gimbal]))
    for f in facts["findings"]:
        lines.append("finding\t" + expect(f, (str,), "finding"))
    for n in facts["noMotion"]:
        lines.append("noMotion\t" + repr(expect(n, (str,), "noMotion")))
    for i in facts["ignored"]:
        expect(i["file"], (str, type(None)), "ignored file")
        expect(i["line"], (int, type(None)), "ignored line")
        lines.append(f"ignored\t{i['file']}\t{i['line']}\t" + expect(i["text"], (str,), "text"))
    for e in errors:
        print("error\t" + e)
    for line in lines:
        print(line)


main()
