#!/usr/bin/env python3
"""Compiles the listed units of a configured tree straight from its compile_commands.json, N at a time at low
priority (KZO_COST_NICE, 19 by default), throwing the objects away, and appends "CPU seconds<TAB>compile|failed<TAB>object" per unit to a
log (the launcher's format). A unit whose generated header is not made yet fails; its first error lines
follow its line, indented."""
import json
import os
import shlex
import subprocess
import sys


def main():
    tree, listing, jobs, log_path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    with open(listing, encoding="utf-8") as lines:
        wanted = {line.strip() for line in lines if line.strip()}
    with open(os.path.join(tree, "compile_commands.json"), encoding="utf-8") as commands:
        entries = []
        for entry in json.load(commands):
            args = shlex.split(entry["command"])
            out = args[args.index("-o") + 1]
            if out in wanted:
                args[args.index("-o") + 1] = "/dev/null"
                entries.append((out, entry["directory"], args))
    running = {}
    with open(log_path, "a", encoding="utf-8") as log:
        while entries or running:
            while entries and len(running) < jobs:
                out, directory, args = entries.pop(0)
                child = subprocess.Popen(["nice", "-n", os.environ.get("KZO_COST_NICE", "19")] + args, cwd=directory, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE)
                running[child.pid] = (child, out)
            pid, status, usage = os.wait4(-1, 0)
            if pid not in running:
                continue
            child, out = running.pop(pid)
            errors = [line for line in child.stderr.read().decode(errors="replace").splitlines() if "error" in line]
            ok = os.waitstatus_to_exitcode(status) == 0
            log.write(f"{usage.ru_utime + usage.ru_stime:.2f}\t{'compile' if ok else 'failed'}\t{out}\n")
            log.writelines(f"    {line}\n" for line in errors[:5])
            log.flush()


if __name__ == "__main__":
    main()
