"""Opens a package with the private key it was encrypted for, checks every
entry of the package and of the decrypted data archive (CRCs included), and
prints the rows and bytes of the JSON Lines files inside as
"ROWS BYTES DATA_ZIP_BYTES". With a folder, also leaves the encrypted
archive there as data.zip.encrypted and the data tree under it.

  package_figures.py PACKAGE PRIVATE_KEY [FOLDER]
"""
import io
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "reference"))
import hybrid_reference  # noqa: E402


def main(package, key_path, keep=None):
    with zipfile.ZipFile(package) as outer:
        bad = outer.testzip()
        if bad is not None:
            raise SystemExit(f"bad entry {bad} in {package}")
        encrypted = outer.read("data.zip.encrypted")
    folder = os.path.dirname(package)
    enc_path = os.path.join(folder, "figures.encrypted")
    zip_path = os.path.join(folder, "figures.zip")
    with open(enc_path, "wb") as f:
        f.write(encrypted)
    hybrid_reference.decrypt(key_path, enc_path, zip_path)
    rows = size = 0
    with zipfile.ZipFile(zip_path) as data:
        for info in data.infolist():
            if not info.filename.endswith(".jsonl"):
                continue
            with data.open(info) as entry:
                for line in entry:
                    rows += 1
                    size += len(line)
        if keep:
            data.extractall(keep)
    print(rows, size, os.path.getsize(zip_path))
    if keep:
        os.replace(enc_path, os.path.join(keep, "data.zip.encrypted"))
    else:
        os.remove(enc_path)
    os.remove(zip_path)


if __name__ == "__main__":
    main(*sys.argv[1:])
