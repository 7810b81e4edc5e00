#!/usr/bin/env python3
"""Medians of a series of late_binding runs: medians.py <output files...>

Reads the summary lines each run prints and gives, per line, the median figure, the median
baseline and the median ratio of the series."""
import re
import statistics
import sys

LINE = re.compile(r"^(.+?)\s+([\d.]+) ns\s+baseline\s+([\d.]+) ns\s+ratio\s+([\d.]+)\s+\(target <= ([\d.]+)")
SPREAD = re.compile(r"^(GetIDsOfNames last / first spread)\s+([\d.]+)")

rows, spreads = {}, []
for path in sys.argv[1:]:
    with open(path) as f:
        for line in f:
            m = LINE.match(line)
            if m:
                rows.setdefault(m.group(1), []).append(tuple(float(m.group(i)) for i in (2, 3, 4, 5)))
            m = SPREAD.match(line)
            if m:
                spreads.append(float(m.group(2)))
print(f"{len(sys.argv) - 1} runs; medians")
for name, values in rows.items():
    figure = statistics.median(v[0] for v in values)
    baseline = statistics.median(v[1] for v in values)
    ratio = statistics.median(v[2] for v in values)
    target = values[0][3]
    print(f"{name:36} {figure:9.1f} ns  baseline {baseline:8.1f} ns  ratio {ratio:6.2f}  "
          f"(target <= {target:.0f}: {'met' if ratio <= target else 'MISSED'})  "
          f"ratio range {min(v[2] for v in values):.2f}-{max(v[2] for v in values):.2f}")
if spreads:
    print(f"{'GetIDsOfNames last / first spread':36} {statistics.median(spreads):9.2f}")
