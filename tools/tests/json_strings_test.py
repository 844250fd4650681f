#!/usr/bin/env python3
"""json_strings_test.py PEER: every string the JSON writer makes of random bytes parses with
Python's json, and reads back as Python's UTF-8 decoder reads the bytes with errors="replace"
(one U+FFFD per maximal ill-formed subpart); no raw control byte is left in the text."""
import json
import subprocess
import sys


def main(peer):
    out = subprocess.run([peer], check=True, capture_output=True).stdout
    lines = out.split(b"\n")[:-1]
    failures = 0
    for raw in lines:
        if any(b < 0x20 or b == 0x7F for b in raw):
            failures += 1
            print("raw control byte in", raw)
            continue
        record = json.loads(raw.decode("utf-8"))
        expected = bytes.fromhex(record["input"]).decode("utf-8", errors="replace")
        if record["text"] != expected:
            failures += 1
            print("DIFFERENT %s: %r, Python %r" % (record["input"], record["text"], expected))
    print("%d strings, %d different" % (len(lines), failures))
    sys.exit(1 if failures or len(lines) < 20000 else 0)


if __name__ == "__main__":
    main(sys.argv[1])
