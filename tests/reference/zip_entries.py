"""Lists a ZIP archive's entries as JSON: name, size, modification time
(as stored) and, for names given after the archive, the text content."""
import json
import sys
import zipfile

archive, wanted = sys.argv[1], set(sys.argv[2:])
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    if bad is not None:
        raise SystemExit("corrupt entry " + bad)
    entries = []
    for info in z.infolist():
        entry = {"name": info.filename, "size": info.file_size, "mtime": list(info.date_time),
                 "deflated": info.compress_type == zipfile.ZIP_DEFLATED}
        if info.filename in wanted:
            entry["text"] = z.read(info).decode("utf-8")
        entries.append(entry)
print(json.dumps(entries))
