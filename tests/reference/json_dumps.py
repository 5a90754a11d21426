"""Reference encoder: reads values in a neutral form, one per line, and prints
json.dumps of each with the default separators and ensure_ascii.

Input lines: "s <hex of UTF-8 bytes>", "f <hex of IEEE-754 bits>", "i <decimal>",
"j <JSON text>" (parsed with json.loads first), "a x<hex>,x<hex>" (list
of strings), "o <hex>=<bits>,<hex>=<bits>" (object of string keys to floats)."""
import json
import struct
import sys


def text(h):
    return bytes.fromhex(h).decode("utf-8")


def real(h):
    return struct.unpack(">d", bytes.fromhex(h))[0]


for line in sys.stdin.read().splitlines():
    kind, _, payload = line.partition(" ")
    if kind == "s":
        value = text(payload)
    elif kind == "f":
        value = real(payload)
    elif kind == "i":
        value = int(payload)
    elif kind == "j":
        value = json.loads(payload)
    elif kind == "a":
        value = [text(p[1:]) for p in payload.split(",")] if payload else []
    elif kind == "o":
        value = {}
        for pair in filter(None, payload.split(",")):
            k, _, v = pair.partition("=")
            value[text(k)] = real(v)
    else:
        raise SystemExit("unknown kind " + kind)
    print(json.dumps(value))
