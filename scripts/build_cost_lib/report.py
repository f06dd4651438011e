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
            # "name runs seconds"; a name may hold spaces (a parameter's text).
            parts = line.rsplit(None, 2)
            if len(parts) == 3 and int(parts[1]) > 0:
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


def read_units(path):
    if not path or not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as lines:
        return collections.Counter(target_of(line.strip()) for line in lines if line.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--units", help="every unit of the tree, one object path a line")
    parser.add_argument("--top", type=int, default=30)
    parser.add_argument("--tests")
    args = parser.parse_args()
    rows = read_log(args.log)
    compiles = [r for r in rows if r[1] == "compile"]
    links = [r for r in rows if r[1] == "link"]
    failed = [r[2] for r in rows if r[1] == "failed"]
    measured = collections.Counter()
    done = collections.Counter()
    for seconds, _, output in compiles:
        measured[target_of(output)] += seconds
        done[target_of(output)] += 1
    # A target's cost is its mean unit times its units: exact for a whole build, an estimate for a sample.
    units = read_units(args.units) or done
    cost = {t: measured[t] / done[t] * units[t] for t in done}
    unmeasured = [t for t in units if t not in done]
    compile_total = sum(cost.values())
    link_total = sum(r[0] for r in links)
    print(f"units compiled: {len(compiles)} of {sum(units.values())}")
    print(f"compile CPU s: {compile_total:.0f} (measured {sum(measured.values()):.0f})   "
          f"link CPU s: {link_total:.0f} ({len(links)} links)")
    if failed:
        print(f"  units that failed to compile (not counted): {len(failed)}, first {failed[0]}")
    if unmeasured:
        print(f"  targets with no unit measured (not counted): {len(unmeasured)}, "
              f"{sum(units[t] for t in unmeasured)} units")
    total = compile_total + link_total
    for cores in (8, 15):
        print(f"  whole build on {cores} cores, at least: {total / cores:.0f} s")
    print("\nCPU s by target (units measured/all, mean s per unit):")
    for target in sorted(cost, key=cost.get, reverse=True):
        print(f"  {cost[target]:8.0f}  {target} ({done[target]}/{units[target]}, "
              f"{measured[target] / done[target]:.1f})")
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
