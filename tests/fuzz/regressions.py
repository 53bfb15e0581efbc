#!/usr/bin/env python3
"""Writes the regression inputs of the fuzz corpora: small files that once
made a reader use memory or time out of all proportion to their size. Run
from anywhere; the files are kept in the repository, so this is only needed
to make them again."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    with open(os.path.join(here, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


# A section name of 40,000 components: every head of it was kept as a key.
write("workspace", "deep-section-name", "[General]\r\nVersion=1.1\r\n[Databases" + "\\1" * 40000 + "]\r\nName=x\r\n")
# A key 30,000 levels deep: every ancestor path was stored.
write("registry", "deep-key", "WINE REGISTRY Version 2\n\n[" + "a\\\\" * 30000 + "b] 0\n\"a\"=\"1\"\n")
# A chain of 6,000 accounts, each inheriting from the one before.
write("msmtp", "account-chain",
      "account a0\nk0 v\n" + "".join(f"account a{i} : a{i - 1}\nk{i} v\n" for i in range(1, 6000))
      + "account default : a5999\nhost mail.example.com\n")
# Eight files, each including the next twenty times: every path was parsed again.
write("gitconfig", "include-fan-out",
      "\0".join("[user]\n\tname = N\n" + ("[include]\n" + f"\tpath = c{i + 1}\n" * 20 if i < 7 else "")
                for i in range(8)))
# IsNull( nested 50,000 deep, and ORDER BY 10,000 times over: both recursed without end.
write("jet", "nested-isnull", "SELECT * FROM t WHERE " + "IsNull(" * 50000 + "x" + ")" * 50000)
write("jet", "order-by-chain", "SELECT a FROM t ORDER BY " + "ORDER BY " * 10000 + "a")
# A value that brings its own placeholder back, with text after it: the whole
# rest of the text was copied for every substitution.
write("merge", "self-placeholder", "[F]\0F=[F]" + "y" * 400)
