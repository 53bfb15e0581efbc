#!/usr/bin/env python3
"""Writes the small Lotus 1-2-3 files kept beside this script (no writer of
the format ships with Debian, so the records are written here by hand).

usage: make_wk1.py [FOLDER]   (default: this script's folder)

contacts.wk1 (a release 2 worksheet):
  Name        EMail              Age   Joined (D4 date)  Score
  Zo<e-umlaut> Maas  zoe@example.com    31    2001-02-03        1.5
  Bob Baker                      (empty) 1999-12-31       -2
  Eve         eve@example.org    7     (empty)           (empty)
Text is written in code page 437 (the e with umlaut is byte 0x89).
people.wks (a release 1A worksheet): City / Oslo, then an empty sheet row, then Graz.
"""
import os
import struct
import sys


def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def label(col, row, text):
    return rec(0x0F, struct.pack("<BHH", 0xFF, col, row) + b"'" + text.encode("cp437") + b"\0")


def integer(col, row, value, fmt=0xFF):
    return rec(0x0D, struct.pack("<BHHh", fmt, col, row, value))


def number(col, row, value, fmt=0xFF):
    return rec(0x0E, struct.pack("<BHHd", fmt, col, row, value))


def serial(y, m, d):
    import datetime
    return (datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days


D4 = 0x79  # special format 9: a date as MM/DD/YY


def contacts():
    out = rec(0x00, struct.pack("<H", 0x0406))
    out += rec(0x06, struct.pack("<HHHH", 0, 0, 4, 3))
    for c, name in enumerate(["Name", "EMail", "Age", "Joined", "Score"]):
        out += label(c, 0, name)
    out += label(0, 1, "Zo\u00eb Maas") + label(1, 1, "zoe@example.com") + integer(2, 1, 31)
    out += number(3, 1, serial(2001, 2, 3), D4) + number(4, 1, 1.5)
    out += label(0, 2, "Bob Baker") + number(3, 2, serial(1999, 12, 31), D4) + number(4, 2, -2)
    out += label(0, 3, "Eve") + label(1, 3, "eve@example.org") + integer(2, 3, 7)
    out += rec(0x01)
    return out


def people():
    out = rec(0x00, struct.pack("<H", 0x0404))
    out += rec(0x06, struct.pack("<HHHH", 0, 0, 0, 3))
    out += label(0, 0, "City") + label(0, 1, "Oslo") + label(0, 3, "Graz")
    out += rec(0x01)
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "contacts.wk1"), "wb") as f:
        f.write(contacts())
    with open(os.path.join(folder, "people.wks"), "wb") as f:
        f.write(people())


if __name__ == "__main__":
    main()
