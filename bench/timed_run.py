"""Runs a program and times it from the outside: its standard input and
standard error are this script's, its standard output is read line by line,
and the time at which each console line arrives (the exporter flushes every
line) marks the phases of an export. Writes one JSON object to OUT.json:
elapsed seconds, the program's peak resident memory in KiB, the phases in
seconds and the package path the exporter printed.

  timed_run.py OUT.json PROGRAM [ARGUMENT...]
"""
import json
import os
import subprocess
import sys
import time

# A phase runs from the console line that starts it to the line that starts
# the next one; "start-up" runs from the program's start, "closing" from the
# clean-up line to the program's end. The service lines are those of every
# service the exporter knows, whether or not it exports anything yet.
MARKS = [
    ("[INFO] Exporting settings...", "settings"),
    ("[INFO] Exporting identity data...", "identity"),
    ("[INFO] Exporting inventory data...", "inventory"),
    ("[INFO] Exporting DAST data...", "dast"),
    ("[INFO] Exporting ApiHub data...", "apihub"),
    ("[INFO] Exporting Integration data...", "integrations"),
    ("[INFO] Integration data is exported", "data.zip"),
    ("[INFO] Encrypting with RSA public key...", "encryption"),
    ("[INFO] Encryption completed", None),
    ("[INFO] Archiving required files...", "final package"),
    ("[INFO] Cleaning up temporary files", "closing"),
]


def main(out_path, *command):
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE)
    order = [("start-up", start)]
    package = None
    for raw in child.stdout:
        now = time.monotonic()
        line = raw.decode("utf-8", "replace").rstrip("\n")
        for mark, name in MARKS:
            if line == mark:
                order.append((name, now))
        if line.startswith("[SUCCESS] Final archive created: "):
            package = line.split(": ", 1)[1]
    _, status, usage = os.wait4(child.pid, 0)
    end = time.monotonic()
    order.append((None, end))
    phases = {}
    if len(order) > 2:
        for (name, begin), (_, finish) in zip(order, order[1:]):
            if name is not None:
                phases[name] = round(finish - begin, 3)
    with open(out_path, "w") as f:
        json.dump({"elapsed": round(end - start, 3), "status": os.waitstatus_to_exitcode(status),
                   "peak_rss_kib": usage.ru_maxrss, "phases": phases, "package": package}, f)


if __name__ == "__main__":
    main(*sys.argv[1:])
