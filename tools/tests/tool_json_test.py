#!/usr/bin/env python3
"""tool_json_test.py WINE_RUN TQVEXA_EXE MACHINES_DIR: every command of tqvexa.exe with --json
gives one JSON document (Python's json parses it, nothing else on the line) that says what the
text form says, with the same exit code; a failure leaves standard output empty and puts one JSON
object with the text form's message on standard error. Each command runs on a machine
description and log root of the test's own, first as text, then with --json."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SCHEMA = 1


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, good, what):
        if not good:
            self.count += 1
            print("FAILED:", what)
        return good


class Tool:
    def __init__(self, wine_run, exe, folder, failures):
        self.base = [wine_run, exe]
        self.folder = folder
        self.failures = failures
        self.env = dict(os.environ)
        self.env.pop("TQVEXA_STATE", None)  # the state file stays beside the description
        self.env.pop("TQVEXA_MACHINE", None)
        # The support library's log root: the Sondarium product's install path.
        self.env["sondariuminstallpath"] = "Z:" + folder.replace("/", "\\") + "\\root"
        os.mkdir(os.path.join(folder, "root"))

    def raw(self, args):
        done = subprocess.run(self.base + args, cwd=self.folder, env=self.env,
                              capture_output=True, timeout=60)
        # The Wine wrapper's notice of a rerun after Wine died is not the program's output.
        err = b"".join(line for line in done.stderr.splitlines(keepends=True)
                       if not line.startswith(b"wine-run: "))
        return done.returncode, done.stdout, err

    def text(self, args, machine=True):
        code, out, err = self.raw((["--machine", "m.machine"] if machine else []) + args)
        return code, out.replace(b"\r\n", b"\n"), err.replace(b"\r\n", b"\n")

    def json(self, args, machine=True, front=False):
        """The document (None on failure) and the exit code; checks the form of both streams."""
        line = (["--machine", "m.machine"] if machine else [])
        line += (["--json"] + args) if front else (args + ["--json"])
        code, out, err = self.raw(line)
        what = " ".join(args)
        if code == 0:
            doc = one_document(out, self.failures, what + ": standard output")
            self.failures.check(err == b"", "%s: standard error %r" % (what, err))
            if doc is not None:
                self.failures.check(doc.get("schema") == SCHEMA, what + ": schema")
            return doc, code, None
        self.failures.check(out == b"", "%s: standard output on failure %r" % (what, out))
        error = one_document(err, self.failures, what + ": standard error")
        if error is not None:
            self.failures.check(error.get("schema") == SCHEMA and
                                error["error"]["exit_code"] == code, what + ": error object")
        return None, code, error

    def both(self, args, machine=True, front=False):
        """Text form, then JSON form; the exit codes must be the same."""
        code, out, err = self.text(args, machine)
        doc, json_code, error = self.json(args, machine, front)
        self.failures.check(code == json_code, "%s: exit %d as text, %d with --json" %
                            (" ".join(args), code, json_code))
        if code != 0 and error is not None:
            first = err.decode("utf-8", "replace").split("\n")[0]
            self.failures.check(first == "tqvexa: " + error["error"]["message"],
                                "%s: message %r, JSON %r" % (" ".join(args), first,
                                                             error["error"]["message"]))
        return out.decode("utf-8", "replace"), doc


def one_document(data, failures, what):
    """The single JSON value in data; trailing whitespace is all that may follow it."""
    try:
        text = data.decode("utf-8")
        value, end = json.JSONDecoder().raw_decode(text)
    except (UnicodeDecodeError, ValueError) as e:
        failures.check(False, "%s is no JSON document (%s): %r" % (what, e, data[:300]))
        return None
    failures.check(text[end:].strip() == "", "%s: more after the document" % what)
    failures.check("\n" not in text[:end], "%s: the document spans lines" % what)
    return value


def fields(text, separator=":"):
    """'Label   : value' lines as a dictionary."""
    result = {}
    for line in text.splitlines():
        label, sep, value = line.partition(separator)
        if sep:
            result[label.strip()] = value.strip()
    return result


def iso(date, time):
    month, day, year = date.split("/")
    return "%s-%s-%sT%sZ" % (year, month, day, time)


def check_ipmi(tool, f):
    out, doc = tool.both(["ipmi", "raw", "0x06", "0x01"], front=True)
    f.check(doc["data"] == [int(b, 16) for b in out.split()] and doc["completion_code"] == 0 and
            doc["netfn"] == 6 and doc["cmd"] == 1, "ipmi raw: %r %r" % (out, doc))
    tool.both(["ipmi", "raw", "0x06", "0x99"])  # refused: completion code, exit 1
    tool.both(["ipmi", "raw", "0x40"])  # usage


def check_watchdog(tool, f):
    tool.both(["watchdog", "reset"])  # refused before any set
    out, doc = tool.both(["watchdog", "set", "120", "--action", "power-cycle",
                          "--pretimeout", "5"])
    f.check(doc["initial_countdown_seconds"] == 120 and doc["action"] == "Power Cycle" and
            doc["pretimeout_seconds"] == 5 and "120 seconds" in out, "watchdog set %r" % doc)
    out, doc = tool.both(["watchdog", "get"])
    t = fields(out)
    f.check(t["Watchdog Timer Is"] == doc["state"] and doc["running"] and
            t["Watchdog Timer Actions"] == "%s (0x%02x)" % (doc["action"], doc["action_code"]) and
            t["Watchdog Timer Use"].startswith(doc["timer_use"]) and
            t["Pre-timeout interval"] == "%d seconds" % doc["pretimeout_seconds"] and
            t["Initial Countdown"] == "%d sec" % doc["initial_countdown_seconds"] and
            abs(int(t["Present Countdown"].split()[0]) - doc["present_countdown_seconds"]) <= 5,
            "watchdog get: %r %r" % (t, doc))
    out, doc = tool.both(["watchdog", "off"])
    f.check(doc["operation"] == "off" and "stopped" in out, "watchdog off")
    tool.both(["watchdog", "set", "0"])


def check_sel(tool, f):
    out, doc = tool.both(["sel", "list"])
    f.check(out == "SEL has no entries\n" and doc["entries"] == [], "empty sel list %r" % doc)
    out, doc = tool.both(["sel", "add", "0x12", "0", "3"])
    f.check(doc["record_id"] == int(out.split()[3].rstrip("."), 16) + 1, "sel add %r" % doc)
    tool.both(["sel", "add", "0x23", "7", "1", "--deassert"])
    out, doc = tool.both(["sel", "list"])
    lines = out.splitlines()
    entries = doc["entries"]
    f.check(len(lines) == 4 and [e["text"] for e in entries] == lines, "sel list %r" % entries)
    for line, e in zip(lines, entries):
        columns = [c.strip() for c in line.split("|")]
        f.check(int(columns[0], 16) == e["id"] and iso(columns[1], columns[2]) == e["time"] and
                columns[3] == "%s #0x%02x" % (e["sensor_type_name"], e["sensor_number"]) and
                columns[4] == e["event"] and
                columns[5] == ("Asserted" if e["asserted"] else "Deasserted") and
                len(e["raw"]) == 16 and e["raw"][0] | e["raw"][1] << 8 == e["id"],
                "sel entry %r %r" % (line, e))
    out, doc = tool.both(["sel", "info"])
    t = fields(out)
    f.check(t["Entries"] == str(doc["entries"]) == "4" and
            t["Free Space"] == "%d bytes" % doc["free_bytes"] and
            t["Percent Used"] == "%d%%" % doc["percent_used"] and
            t["Version"].startswith(doc["version"]) and
            t["Overflow"] == str(doc["overflow"]).lower() and
            iso(*t["Last Add Time"].split()) == doc["last_add_time"] and
            doc["last_delete_time"] is None and t["Last Del Time"] == "Not Available",
            "sel info %r %r" % (t, doc))
    out, doc = tool.both(["sel", "clear"])
    f.check(doc["operation"] == "clear", "sel clear")
    tool.both(["sel", "bogus"])


def check_events(tool, f):
    out, doc = tool.both(["log-event", "0x05", "1", "0xff"])
    f.check(doc == {"schema": 1, "command": "log-event", "event": 5, "record": "variable-length",
                    "data": [1, 255]} and "variable-length, 2 data bytes" in out,
            "log-event %r" % doc)
    out, doc = tool.both(["log-event", "--fixed", "7", "9"])
    f.check(doc["record"] == "fixed-length" and len(doc["data"]) == 21 and doc["data"][0] == 9,
            "log-event --fixed %r" % doc)
    out, doc = tool.both(["firmware-log", "list"])
    rows = out.splitlines()[2:]
    f.check(out.startswith("Firmware event log: %d of %d entries" % (len(doc["entries"]),
                                                                      doc["capacity"])) and
            len(rows) == len(doc["entries"]) == 4, "firmware-log %r" % doc)
    for row, e in zip(rows, doc["entries"]):
        c = [x.strip() for x in row.split("|")]
        f.check(int(c[0]) == e["id"] and iso(c[1], c[2]) == e["time"] and c[3] == e["kind"] and
                int(c[4], 16) == e["event"] and [int(b, 16) for b in c[5].split()] == e["data"],
                "firmware-log entry %r %r" % (row, e))
    out, doc = tool.both(["firmware-log", "clear"])
    out, doc = tool.both(["firmware-log"])
    f.check(doc["entries"] == [] and "empty" in out, "firmware-log after clear")
    tool.both(["log-event"])


def check_host(tool, f):
    for verb in ("status", "off", "on"):
        out, doc = tool.both(["chassis", verb])
        f.check(out.endswith("Chassis Power is %s\n" % ("on" if doc["power_on"] else "off")) and
                doc["operation"] == verb, "chassis %s %r" % (verb, doc))
    out, doc = tool.both(["heartbeat", "set", "30"])
    f.check(doc["interval_seconds"] == 30 and doc["enabled"], "heartbeat set")
    tool.both(["heartbeat", "beat"])
    out, doc = tool.both(["heartbeat"])
    t = fields(out)
    f.check(t["Heart-beat interval"] == "%d seconds" % doc["interval_seconds"] and
            t["Missed intervals"] == str(doc["missed_intervals"]) and
            doc["seconds_since_beat"] is not None, "heartbeat get %r %r" % (t, doc))
    tag = 'Rack "7" \\ Row <2>'
    tool.both(["asset-tag", "set", tag])
    out, doc = tool.both(["asset-tag"])
    f.check(doc["asset_tag"] == tag and out == "Asset tag: %s\n" % tag, "asset-tag %r" % doc)
    tool.both(["asset-tag", "clear"])
    out, doc = tool.both(["asset-tag", "get"])
    f.check(doc["asset_tag"] is None and "Not Specified" in out, "asset-tag cleared")
    tool.both(["chassis", "sideways"])


def check_support(tool, f):
    out, doc = tool.both(["paths"], machine=False)
    blocks = re.findall(r"^(\S+) \((-?\d+)\)\n((?:  .*\n)+)", out, re.M)
    f.check([(k, int(i)) for k, i, _ in blocks] == [(p["key"], p["id"]) for p in doc["products"]],
            "paths products %r" % blocks)
    for (_, _, block), product in zip(blocks, doc["products"]):
        for label, key in (("Install path", "install"), ("INI root", "ini_root"),
                           ("Log root", "log_root")):
            shown = fields(block)[label]
            entry = product[key]
            f.check(shown == (entry["path"] if entry["status"] == "ok"
                              else "(%s)" % entry["status"]), "paths %s %r" % (shown, entry))
    f.check(fields(out)["Text log"] == doc["text_log"]["path"], "paths text log")

    tool.both(["log", "write", "--type", "warning", "--id", "0x2A", "Fan 2\tstopped", '"<0>"'],
              machine=False)
    out, doc = tool.both(["log", "show"], machine=False)
    f.check("\n".join(doc["lines"]) + "\n" == out and
            "Fan 2\tstopped \"<0>\"" in doc["lines"], "log show %r" % doc)
    out, doc = tool.both(["log", "show", "--xml"], machine=False)
    shown = [l.rstrip() for l in out.splitlines() if l]
    pairs = [("%s: %s" % (x["name"], x["value"])).rstrip() for e in doc["entries"]
             for x in e["fields"]]
    f.check(len(doc["entries"]) == 2 and shown == pairs, "log show --xml %r %r" % (shown, pairs))
    out, doc = tool.both(["log", "clear", "--xml"], machine=False)
    f.check(doc["logs"] == ["xml"], "log clear %r" % doc)
    tool.both(["log", "write"], machine=False)

    ini = os.path.join(tool.folder, "odd.ini")
    with open(ini, "wb") as file:
        file.write(b"[first]\nname=caf\xe9 \"q\" \x01 \\ end\n[second]\nk=v\n")
    out, doc = tool.both(["ini", "get", "odd.ini", "first", "name"], machine=False)
    # The text form shows a control byte as '.'; the document keeps it, escaped.
    f.check(doc["value"] == "caf\ufffd \"q\" \x01 \\ end" and
            out == doc["value"].replace("\x01", ".") + "\n" and
            doc["key"] == "name", "ini get %r" % doc)
    out, doc = tool.both(["ini", "list", "odd.ini"], machine=False)
    f.check(doc["sections"] == ["first", "second"] and out == "[first]\n[second]\n",
            "ini list %r" % doc)
    tool.both(["ini", "set", "odd.ini", "second", "new", "a=b"], machine=False)
    out, doc = tool.both(["ini", "list", "odd.ini", "second"], machine=False)
    f.check(["%s=%s" % (k["key"], k["value"]) for k in doc["keys"]] == out.splitlines() ==
            ["k=v", "new=a=b"], "ini list section %r" % doc)
    tool.both(["ini", "get", "odd.ini", "second", "none"], machine=False)

    out, doc = tool.both(["devices", "0x8086", "0x100e", "0x8086", "0x001e"], machine=False)
    t = fields(out)
    f.check(t["Vendor"] == "%s (0x8086)" % doc["vendor"]["name"] and
            t["Device"].startswith(doc["device"]["name"] + " (0x100E") and
            doc["subsystem"] == {"vendor_id": 0x8086, "device_id": 0x1e}, "devices %r" % doc)
    tool.both(["devices", "0x8086", "0xfff0"], machine=False)


def check_tool(tool, f):
    out, doc = tool.both(["--version"], machine=False)
    f.check(out == "tqvexa %s\n" % doc["version"], "--version %r" % doc)
    out, doc = tool.both(["sel", "--help"])
    f.check(doc["text"] == out and out.startswith("Usage: tqvexa sel"), "sel --help")
    out, doc = tool.both(["--help"], machine=False)
    f.check(doc["text"] == out, "--help")
    tool.both(["frobnicate"])
    tool.both(["ipmi", "raw", "6", "1"], machine=False)  # fine on the default machine
    _, code, error = tool.json([], machine=False)
    f.check(code == 2 and error is not None, "no command")
    tool.both(["asset-tag", "set"] + ["x"] * 130)  # refused before the arguments are read
    with open(os.path.join(tool.folder, "broken.machine"), "w") as file:
        file.write("[machine]\nprodcut = x\n")
    code, _, err = tool.raw(["--machine", "broken.machine", "info"])
    doc, json_code, error = tool.json(["--machine", "broken.machine", "chassis", "status"],
                                      machine=False)
    f.check(code == json_code == 3 and "unknown key" in error["error"]["message"],
            "broken machine %r" % error)


def check_info(tool, f):
    out, doc = tool.both(["info"])
    t = fields(out)
    bios, host, smbios = doc["bios"], doc["host"], doc["smbios"]
    f.check(t["Interface version"] == doc["interface_version"] and
            t["Hardware family"] == "%s (%s)" % (doc["family"], doc["family_description"]) and
            t["State file"] == doc["state_file"] and
            t["Machine description"] == doc["machine_description"] and
            t["Driver version"] == doc["driver_version"] and
            t["BIOS vendor"] == bios["vendor"] and t["BIOS version"] == bios["version"] and
            t["BIOS revision"] == "%d.%d" % (bios["release_major"], bios["release_minor"]) and
            t["Controller firmware"] == "%d.%02d" % (bios["controller_firmware_major"],
                                                     bios["controller_firmware_minor"]) and
            int(t["Host value"], 16) == host["host_value"] and
            int(t["System identifier"].split()[0], 16) == host["system_id"] and
            t["Serial number"] == host["serial_number"] and t["UUID"] == host["uuid"] and
            t["Asset tag"] == (host["asset_tag"] or "Not Specified") and
            t["RBQ4 information"].startswith("available") == doc["rbq4"]["available"] and
            t["SMBIOS"] == "%d.%d (%s, %d structures, %d bytes)" % (
                smbios["major"], smbios["minor"], smbios["source"], smbios["structure_count"],
                smbios["table_bytes"]), "info %r %r" % (t, doc))
    tool.both(["info", "extra"])


def text_structures(out):
    """The structures of the smbios text form: (handle, type, length, name, fields)."""
    found = []
    for block in out.split("\n\n"):
        lines = block.split("\n")
        m = re.match(r"Handle 0x([0-9A-F]{4}), DMI type (\d+), (\d+) bytes$", lines[0])
        if not m:
            continue
        named = not lines[1].startswith("\t")  # the dump of an undecoded type has no name
        items = []
        for line in lines[2 if named else 1:]:
            if line.startswith("\t\t"):
                items[-1][2].append(line[2:])
            elif line:
                name, sep, value = line[1:].partition(": ")
                if not sep:
                    name, value = name.rstrip(":"), None
                items.append((name, value, []))
        found.append((int(m.group(1), 16), int(m.group(2)), int(m.group(3)),
                      lines[1] if named else None, items))
    return found


def json_structures(doc):
    return [(s["handle"], s["type"], s["length"], s["name"] if s["decoded"] else None,
             [(x["name"], x["value"], x.get("items", [])) for x in s["fields"]])
            for s in doc["structures"]]


def check_smbios(tool, f):
    out, doc = tool.both(["smbios"])
    shown = text_structures(out)
    f.check(len(shown) == doc["structure_count"] and shown == json_structures(doc) and
            out.startswith("SMBIOS %d.%d.%d present." % (doc["major"], doc["minor"],
                                                         doc["docrev"])),
            "smbios %r\n%r" % (shown, json_structures(doc)))
    for s in doc["structures"]:
        if not s["decoded"]:
            dump = dict((x["name"], x.get("items", [])) for x in s["fields"])
            f.check(" ".join(dump["Header and Data"]).split() ==
                    ["%02X" % b for b in s["header"]] and len(s["header"]) == s["length"] and
                    len(s["strings"]) == len(dump.get("Strings", [])),
                    "undecoded structure %r" % s)
    f.check(any(not s["decoded"] for s in doc["structures"]), "an undecoded type in the table")
    out, doc = tool.both(["smbios", "--type", "system", "-t", "17"])
    f.check(text_structures(out) == json_structures(doc) and
            {s["type"] for s in doc["structures"]} == {1, 17}, "smbios --type")
    tool.both(["smbios", "--type", "39", "--type", "1"])  # no type 39: exit 1
    tool.both(["smbios", "--type", "nothing"])


def main(wine_run, exe, machines):
    failures = Failures()
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(os.path.join(machines, "ipm-server.machine"), os.path.join(folder, "m.machine"))
        tool = Tool(wine_run, exe, folder, failures)
        for check in (check_tool, check_info, check_smbios, check_ipmi, check_watchdog,
                      check_sel, check_events, check_host, check_support):
            try:
                check(tool, failures)
            except (KeyError, TypeError, IndexError, ValueError) as e:
                failures.check(False, "%s: %s: %s" % (check.__name__, type(e).__name__, e))
            print("%s done" % check.__name__)
    print("%d failures" % failures.count)
    sys.exit(1 if failures.count else 0)


if __name__ == "__main__":
    main(*sys.argv[1:4])
