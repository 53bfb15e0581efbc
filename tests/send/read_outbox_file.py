#!/usr/bin/env python3
"""Reads Outbox files as a receiving server and a strict mail reader would.

For every file named on the command line, prints one JSON object per line:
the envelope, every header line's length, the encoded words found, the
headers decoded by Python's email package under its strict policy (any
defect it meets is reported), the display names of To and From, and the body.
"""
import email.header
import email.policy
import json
import re
import sys
from email.parser import BytesParser, Parser

ENCODED_WORD = re.compile(r"=\?[^?\s]+\?[bBqQ]\?[^?\s]*\?=")


def display_name(msg, name):
    """The display name as RFC 2047 defines it: blanks between adjacent
    encoded words are not part of it (Python's address parser keeps them)."""
    header = msg[name]
    raw = next(v for k, v in msg.raw_items() if k.lower() == name.lower())
    raw = re.sub(r"\r?\n", "", raw)
    lt = raw.rfind("<")
    phrase = raw[:lt].strip() if lt >= 0 else ""
    if phrase.startswith('"') or not ENCODED_WORD.search(phrase):
        return header.addresses[0].display_name if header.addresses else ""
    return str(email.header.make_header(email.header.decode_header(phrase)))


def read(path):
    data = open(path, "rb").read()
    lines = data.split(b"\r\n")
    out = {"path": path, "bare_lf": data.count(b"\n") != data.count(b"\r\n")}
    envelope = []
    i = 0
    while i < len(lines) and lines[i] != b"DATA":
        envelope.append(lines[i].decode("utf-8"))
        i += 1
    out["envelope"] = envelope
    body_lines = []
    for line in lines[i + 1:]:
        if line == b".":
            break
        body_lines.append(line[1:] if line.startswith(b".") else line)
    message = b"\r\n".join(body_lines) + b"\r\n"
    head = message.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    out["longest_line"] = max(len(l) for l in lines)
    out["longest_header_line"] = max(len(l) for l in head)
    words = ENCODED_WORD.findall(message.split(b"\r\n\r\n", 1)[0].decode("utf-8"))
    out["longest_encoded_word"] = max([len(w) for w in words], default=0)
    out["longest_encoded_line"] = max(
        [len(l) for l in head if ENCODED_WORD.search(l.decode("utf-8"))], default=0)
    try:
        if all(b < 0x80 for b in message):
            msg = BytesParser(policy=email.policy.SMTP.clone(raise_on_defect=True)).parsebytes(message)
        else:
            msg = Parser(policy=email.policy.SMTPUTF8.clone(raise_on_defect=True)).parsestr(
                message.decode("utf-8"))
        out["headers"] = {k: str(v) for k, v in msg.items()}
        out["defects"] = [f"{k}: {d!r}" for k, v in msg.items() for d in v.defects]
        out["to_name"] = display_name(msg, "To")
        out["from_name"] = display_name(msg, "From")
        out["to_address"] = msg["To"].addresses[0].addr_spec
        out["body"] = msg.get_content().replace("\r\n", "\n")
    except Exception as e:  # a strict reader refused it
        out["defects"] = [f"{type(e).__name__}: {e}"]
    return out


for p in sys.argv[1:]:
    print(json.dumps(read(p), ensure_ascii=False))
