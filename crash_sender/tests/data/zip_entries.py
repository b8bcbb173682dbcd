#!/usr/bin/env python3
"""Lists a ZIP archive as Python's zipfile reads it, one JSON object:
{"bad": <first bad entry or null>, "entries": [{name, made_by, system,
flags, method, crc, csize, size, date_time, extract_version,
sha256}]}."""
import hashlib
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = []
    for info in archive.infolist():
        data = archive.read(info)
        entries.append({
            "name": info.filename,
            "made_by": info.create_version,
            "system": info.create_system,
            "flags": info.flag_bits,
            "method": info.compress_type,
            "crc": info.CRC,
            "csize": info.compress_size,
            "size": info.file_size,
            "date_time": list(info.date_time),
            "extract_version": info.extract_version,
            "extra": len(info.extra),
            "sha256": hashlib.sha256(data).hexdigest(),
        })
    print(json.dumps({"bad": archive.testzip(), "entries": entries}))
