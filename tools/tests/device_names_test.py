#!/usr/bin/env python3
"""device_names_test.py WINE_RUN TQVEXA_EXE DEVICES_TAB: tqvexa devices, with the device table
made from Debian's pci.ids, names what lspci names. The ids come from the table's own subsystem
records, spread over the whole list; lspci reads them from a configuration-space dump (-F)."""
import subprocess
import sys
import tempfile

COUNT = 16


def pick_ids(table):
    records = []
    vendor = device = subvendor = None
    with open(table, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 3:
                continue
            kind, ident = fields[0], fields[1]
            if kind == "V":
                vendor = ident
            elif kind == "D":
                device = ident
            elif kind == "O":
                subvendor = ident
            elif kind == "S":
                records.append((vendor, device, subvendor, ident))
    step = max(1, len(records) // COUNT)
    return records[::step][:COUNT]


def dump(ids):
    lines = []
    for slot, (vendor, device, subvendor, subdevice) in enumerate(ids):
        space = [0] * 64
        for offset, value in ((0, vendor), (2, device), (0x2C, subvendor), (0x2E, subdevice)):
            number = int(value, 16)
            space[offset], space[offset + 1] = number & 0xFF, number >> 8
        lines.append("00:%02x.0 device" % slot)
        for row in range(0, 64, 16):
            lines.append("%02x: %s" % (row, " ".join("%02x" % b for b in space[row:row + 16])))
        lines.append("")
    return "\n".join(lines) + "\n"


def lspci_names(ids):
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
        f.write(dump(ids))
        f.flush()
        out = subprocess.run(["lspci", "-F", f.name, "-mm", "-i", "/usr/share/misc/pci.ids"],
                             check=True, capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        quoted = line.split('"')[1::2]  # class, vendor, device, subsystem vendor, subsystem
        names.append((quoted[1], quoted[2], quoted[4]))
    return names


def tool(wine_run, exe, ids):
    out = subprocess.run([wine_run, exe, "devices"] + ["0x" + i for i in ids],
                         capture_output=True, text=True)
    fields = {}
    for line in out.stdout.replace("\r", "").splitlines():
        label, _, value = line.partition(": ")
        fields[label.strip()] = value.rsplit(" (0x", 1)[0]
    return out.returncode, fields.get("Vendor"), fields.get("Device")


def main(wine_run, exe, table):
    ids = pick_ids(table)
    names = lspci_names(ids)
    if len(ids) < COUNT or len(names) != len(ids):
        sys.exit("device test: %d ids picked, lspci named %d" % (len(ids), len(names)))
    failures = 0
    for four, (vendor, device, subsystem) in zip(ids, names):
        for given, expected in ((four[:2], device), (four, subsystem)):
            code, got_vendor, got_device = tool(wine_run, exe, list(given))
            good = code == 0 and got_vendor == vendor and got_device == expected
            print("%s %s: lspci %r %r, tqvexa %r %r" % ("ok" if good else "DIFFERENT",
                  ":".join(given), vendor, expected, got_vendor, got_device))
            failures += 0 if good else 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
