#!/usr/bin/env python3
"""The report of scripts/build-cost: CPU seconds of a measured build by target, its heaviest units and
links, and (given a build tree that ran its tests) each test program's summed test time."""
import argparse
import collections
import json
import os
import re
import subprocess
import sys


def read_log(path):
    rows = []
    with open(path, encoding="utf-8") as log:
        for line in log:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3:
                rows.append((float(parts[0]), parts[1], parts[2]))
    return rows


def target_of(output):
    found = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    return found.group(1) if found else os.path.basename(output)


def test_costs(build_dir):
    """Summed seconds of each test program's tests in build_dir's last ctest run."""
    data = os.path.join(build_dir, "Testing", "Temporary", "CTestCostData.txt")
    if not os.path.exists(data):
        sys.exit(f"build-cost: no {data} (run ctest there first)")
    costs = {}
    with open(data, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("---"):
                break
            parts = line.split()
            if len(parts) == 3:
                costs[parts[0]] = float(parts[2])
    shown = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"], capture_output=True,
                           text=True, check=True)
    by_program = collections.Counter()
    counts = collections.Counter()
    for test in json.loads(shown.stdout).get("tests", []):
        program = os.path.basename(test.get("command", ["?"])[0])
        by_program[program] += costs.get(test["name"], 0.0)
        counts[program] += 1
    return by_program, counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--sample", type=int, default=1)
    parser.add_argument("--top", type=int, default=30)
    parser.add_argument("--tests")
    args = parser.parse_args()
    rows = read_log(args.log)
    compiles = [r for r in rows if r[1] == "compile"]
    links = [r for r in rows if r[1] == "link"]
    scale = max(args.sample, 1)
    compile_total = sum(r[0] for r in compiles) * scale
    link_total = sum(r[0] for r in links)
    note = f" (every {scale}th unit measured, sums multiplied by {scale})" if scale > 1 else ""
    print(f"units compiled: {len(compiles)}{note}")
    print(f"compile CPU s: {compile_total:.0f}   link CPU s: {link_total:.0f} ({len(links)} links)")
    total = compile_total + link_total
    for cores in (8, 15):
        print(f"  whole build on {cores} cores, at least: {total / cores:.0f} s")
    by_target = collections.Counter()
    units = collections.Counter()
    for seconds, _, output in compiles:
        by_target[target_of(output)] += seconds * scale
        units[target_of(output)] += scale
    print("\nCPU s by target (units, mean s per unit):")
    for target, seconds in by_target.most_common():
        print(f"  {seconds:8.0f}  {target} ({units[target]}, {seconds / units[target]:.1f})")
    print(f"\nheaviest {args.top} units (CPU s):")
    for seconds, _, output in sorted(compiles, reverse=True)[: args.top]:
        print(f"  {seconds:7.1f}  {output}")
    print("\nlinks (CPU s):")
    for seconds, _, output in sorted(links, reverse=True):
        print(f"  {seconds:7.1f}  {output}")
    if args.tests:
        by_program, counts = test_costs(args.tests)
        print(f"\ntest time by program in {args.tests} (summed s of its tests, tests):")
        for program, seconds in by_program.most_common():
            print(f"  {seconds:8.0f}  {program} ({counts[program]})")
        print(f"  {sum(by_program.values()):8.0f}  all")


if __name__ == "__main__":
    main()
