#!/usr/bin/env python3
"""make_device_table.py PCI_IDS OUT: the device-name table tqvexa reads (TAB-separated records
V vendor, D device, O subsystem vendor, S subsystem device), made from the PCI ID list (pci.ids).
The table format ends a line at ';' (a comment), so a ';' inside a name becomes ','."""
import sys


def clean(name):
    return name.strip().replace(";", ",").replace("\t", " ")


def main(source, target):
    vendors = {}
    lines = []
    with open(source, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    # Subsystem records name their vendor: collect every vendor first.
    for line in lines:
        if line[:1] not in ("", "#", "\t") and not line.startswith("C ") and len(line) > 6:
            vendors[line[:4].lower()] = clean(line[6:])
    out = ["; Device-name table made from pci.ids by make_device_table.py"]
    in_vendor = False
    subsystems = {}  # of the current device: subsystem vendor -> [(subsystem, name)]

    def flush():
        # One "O" record per subsystem vendor, its "S" records after it: a later "O" of the same
        # vendor would replace the name an "S" found.
        for subvendor, entries in subsystems.items():
            out.append("O\t%s\t%s" % (subvendor, vendors.get(subvendor.lower(), subvendor)))
            out.extend("S\t%s\t%s" % entry for entry in entries)
        subsystems.clear()

    for line in lines:
        if not line or line.startswith("#"):
            continue
        if not line.startswith("\t"):
            flush()
            # Device classes ("C 00 ...") end the vendor list.
            if line.startswith("C "):
                break
            in_vendor = True
            out.append("V\t%s\t%s" % (line[:4], clean(line[6:])))
        elif not in_vendor:
            continue
        elif not line.startswith("\t\t"):
            flush()
            out.append("D\t%s\t%s" % (line[1:5], clean(line[7:])))
        else:
            fields = line[2:].split(None, 2)
            if len(fields) == 3:
                subvendor, subdevice, name = fields
                subsystems.setdefault(subvendor, []).append((subdevice, clean(name)))
    flush()
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
