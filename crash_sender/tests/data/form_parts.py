#!/usr/bin/env python3
"""Reads a request's header block and multipart body (one file) the way a
mail parser does and prints its parts as JSON: [{name, filename,
content_type, encoding, payload}], payload as sent (Latin-1)."""
import email
import email.policy
import json
import sys

data = open(sys.argv[1], "rb").read()
message = email.message_from_bytes(data, policy=email.policy.compat32)
parts = []
if message.is_multipart():
    for part in message.get_payload():
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "encoding": part.get("Content-Transfer-Encoding"),
            "payload": part.get_payload(decode=False),
        })
print(json.dumps({"multipart": message.is_multipart(), "boundary": message.get_boundary(), "parts": parts}))
