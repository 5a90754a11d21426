"""Reads one JSON text per line and prints how the guessing rule decodes it:
"uuid <canonical>", "timestamp <iso>", "bytes <hex>" or "text <json>"."""
import json
import sys
import uuid
from datetime import datetime

for line in sys.stdin:
    text = json.loads(line)
    try:
        print("uuid", uuid.UUID(text))
        continue
    except ValueError:
        pass
    try:
        print("timestamp", datetime.fromisoformat(text).isoformat())
        continue
    except ValueError:
        pass
    if text and len(text) % 2 == 0:
        try:
            print("bytes", bytes.fromhex(text).hex())
            continue
        except ValueError:
            pass
    print("text", json.dumps(text))
