"""Reference version 5 UUIDs, computed with Python's uuid module.

Usage: uuid5_reference.py NAMESPACE NAME...
Prints uuid.uuid5(NAMESPACE, NAME) for every NAME, one per line."""
import sys
import uuid

namespace = uuid.UUID(sys.argv[1])
for name in sys.argv[2:]:
    print(uuid.uuid5(namespace, name))
