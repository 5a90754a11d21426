"""Lists the entries of a ZIP archive as one JSON object per line, in archive
order, reading every entry whole (which checks its CRC):
name, date_time, compress_type, file_size, sha256, and whether the central
and the local header carry the ZIP64 extra field; for the entries named after
the archive, also their content as UTF-8 text.

  zip_listing.py ARCHIVE [NAME...]
"""
import hashlib
import json
import struct
import sys
import zipfile

ZIP64_EXTRA = 0x0001


def has_zip64(extra):
    pos = 0
    while pos + 4 <= len(extra):
        header_id, size = struct.unpack_from("<HH", extra, pos)
        if header_id == ZIP64_EXTRA:
            return True
        pos += 4 + size
    return False


def local_extra(raw, info):
    raw.seek(info.header_offset)
    header = raw.read(30)
    name_length, extra_length = struct.unpack_from("<HH", header, 26)
    raw.seek(info.header_offset + 30 + name_length)
    return raw.read(extra_length)


def main(path, wanted):
    with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
        for info in archive.infolist():
            extra = {"text": archive.read(info).decode("utf-8")} if info.filename in wanted else {}
            digest = hashlib.sha256()
            with archive.open(info) as entry:
                for piece in iter(lambda: entry.read(1 << 20), b""):
                    digest.update(piece)
            print(json.dumps({
                "name": info.filename,
                "date_time": list(info.date_time),
                "compress_type": info.compress_type,
                "file_size": info.file_size,
                "sha256": digest.hexdigest(),
                "zip64_central": has_zip64(info.extra),
                "zip64_local": has_zip64(local_extra(raw, info)),
                **extra,
            }))


if __name__ == "__main__":
    main(sys.argv[1], set(sys.argv[2:]))
