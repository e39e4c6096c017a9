#!/usr/bin/python3
"""System test: the JSON and Prometheus outputs of one guest name the same disks, in the same
order, with the same verdicts and readability as the text report of the same run.

    compare_outputs.py TEXT JSON PROM VERDICT_TITLE=KEY... WHY_UNREADABLE_LABEL

Exit 0 when they agree, 1 otherwise (each difference on standard output).
"""
import json
import re
import sys

text_path, json_path, prom_path = sys.argv[1:4]
titles = dict(arg.split("=", 1) for arg in sys.argv[4:-1])
why_label = sys.argv[-1]
problems = []

# The text report: "[name] ..." opens a block; the next line is "  <verdict title>: ...".
text_disks = []
lines = open(text_path, encoding="utf-8").read().split("\n")
for i, line in enumerate(lines):
    m = re.match(r"\[([^\]]+)\] ", line)
    if not m:
        continue
    title = lines[i + 1].strip().split(": ", 1)[0]
    block = []
    for following in lines[i + 1:]:
        if following == "":
            break
        block.append(following)
    readable = not any(b.startswith("  " + why_label + ": ") for b in block)
    text_disks.append((m.group(1), titles.get(title, "?" + title), readable))

doc = json.load(open(json_path, encoding="utf-8"))
json_disks = [(d["device"], d["verdict"], d["unreadable"] is None) for d in doc["disks"]]
if json_disks != text_disks:
    problems.append(f"JSON disks {json_disks} differ from the text report's {text_disks}")
for d in doc["disks"]:
    if d["reading"] is None and d["unreadable"] is None:
        problems.append(f"JSON {d['device']}: neither a reading nor a reason")

verdicts, readable, order = {}, {}, []
for line in open(prom_path, encoding="utf-8"):
    m = re.match(r'quenwick_disk_verdict\{device="([^"]+)",verdict="([a-z]+)"\} 1$', line.strip())
    if m:
        verdicts[m.group(1)] = m.group(2)
    m = re.match(r'quenwick_disk_readable\{device="([^"]+)"\} ([01])$', line.strip())
    if m:
        readable[m.group(1)] = m.group(2) == "1"
    m = re.match(r'quenwick_disk_info\{device="([^"]+)",', line)
    if m:
        order.append(m.group(1))
prom_disks = [(name, verdicts.get(name, "?"), readable.get(name)) for name in order]
if prom_disks != text_disks:
    problems.append(f"Prometheus disks {prom_disks} differ from the text report's {text_disks}")

for p in problems:
    print(p)
print("outputs agree" if not problems else "outputs disagree")
sys.exit(1 if problems else 0)
