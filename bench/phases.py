"""Times the phases of one exporter run from its console lines, which it
flushes one at a time: reads the exporter's standard output on standard input
and, at its end, writes one JSON object of phase name to seconds to the file
named by the first argument. Nothing is written to standard output.

  quorvel-exporter ... | phases.py OUT.json
"""
import json
import sys
import time

# A phase runs from the first console line that starts it to the first line
# that starts the next one. The service lines are those of every service the
# exporter knows, whether or not it exports anything yet.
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
    ("[INFO] Cleaning up temporary files", None),
]


def main(out_path):
    starts = {}
    order = []
    package = None
    for line in sys.stdin:
        now = time.monotonic()
        line = line.rstrip("\n")
        for mark, name in MARKS:
            if line == mark:
                order.append((name, now))
        if line.startswith("[SUCCESS] Final archive created: "):
            package = line.split(": ", 1)[1]
    phases = {}
    for (name, start), (_, end) in zip(order, order[1:]):
        if name is not None:
            phases[name] = round(end - start, 3)
    with open(out_path, "w") as f:
        json.dump({"phases": phases, "package": package}, f)


if __name__ == "__main__":
    main(sys.argv[1])
