"""Re-hash of carried-over password hashes, written independently with
hashlib: prints, for each argument "salt:hash" (split at the first ":"), the
salt, ":" and the re-hashed hash, one per line."""
import hashlib
import sys


def sha256(value, salt=""):
    return hashlib.sha256((salt + value).encode()).hexdigest()


def rehash(value, salt):
    h = value
    for _ in range(100):
        h = sha256(h + sha256(h))
    return sha256(h, salt) if salt else h


for arg in sys.argv[1:]:
    salt, _, hashed = arg.partition(":")
    print(salt + ":" + rehash(hashed, salt))
