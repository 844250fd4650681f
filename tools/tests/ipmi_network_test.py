"""tqvexa.exe and the IPM module against a management controller on the network: OpenIPMI's
ipmi_sim with ipmitool -I lanplus as the judge, faults on the way (a relay that drops, duplicates,
delays and reorders datagrams, forged and damaged answers, a controller that stops answering or
restarts), and cipher suite 17 against a controller whose keys Python computes.

Usage: ipmi_network_test.py WINE_RUN TQVEXA_EXE [unittest arguments]"""

import glob
import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ipmi_peers  # noqa: E402
from ipmi_peers import Relay, Simulator, Suite17Controller, TempDirectory, ipmitool  # noqa: E402

WINE_RUN = TQVEXA = None


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class ToolRun:
    def __init__(self, code, out, err, seconds):
        self.code, self.out, self.err, self.seconds = code, out, err, seconds


def tqvexa(args, directory, password=None, timeout=90, env_extra=None):
    import subprocess
    env = dict(os.environ)
    env.pop("TQVEXA_MACHINE", None)
    env.pop("IPMI_PASSWORD", None)
    env["TQVEXA_STATE"] = windows_path(os.path.join(directory, "tool.state"))
    if password is not None:
        env["IPMI_PASSWORD"] = password
    env.update(env_extra or {})
    start = time.monotonic()
    done = subprocess.run([WINE_RUN, TQVEXA] + args, capture_output=True, text=True, env=env,
                          timeout=timeout)
    # The Wine wrapper's notice of a rerun after Wine died is not the tool's output.
    err = "".join(line for line in done.stderr.splitlines(keepends=True)
                  if not line.startswith("wine-run: "))
    return ToolRun(done.returncode, done.stdout.replace("\r\n", "\n"),
                   err.replace("\r\n", "\n"), time.monotonic() - start)


def network(port, user="admin", extra=()):
    return ["-H", "127.0.0.1", "-p", str(port), "-U", user, "-E", *extra]


def description(directory, port, timeout_ms=300, retries=2, suite=3, extra=""):
    path = os.path.join(directory, f"net-{port}-{timeout_ms}-{retries}.machine")
    with open(path, "w") as f:
        f.write(f"""[machine]
system_id = 0xFE
extended_id = 0x0104
[controller]
rbq4 = yes
transport = network
[network]
host = 127.0.0.1
port = {port}
user = admin
cipher_suite = {suite}
timeout_ms = {timeout_ms}
retries = {retries}
{extra}""")
    return ["--machine", windows_path(path)]


def decrypted_requests(relay):
    """(session id, session sequence, rqSeq, command) of every session request the tool sent."""
    opened, rakp1, keys, out = {}, {}, {}, []
    for d in relay.responses:
        if len(d) > 16 and d[5] == 0x11 and d[17] == 0:
            payload = d[16:]
            opened[struct.unpack_from("<I", payload, 4)[0]] = struct.unpack_from("<I", payload, 8)[0]
    for d in relay.requests:
        if len(d) > 16 and d[5] == 0x12:
            rakp1[struct.unpack_from("<I", d, 20)[0]] = d[16:]
    for d in relay.responses:
        if len(d) > 16 and d[5] == 0x13 and d[17] == 0:
            console = struct.unpack_from("<I", d, 20)[0]
            bmc = opened.get(console)
            if bmc in rakp1:
                keys[bmc] = ipmi_peers.session_keys("sha1", b"adminpw", None, rakp1[bmc], d[16:])
    for d in relay.requests:
        if len(d) > 16 and d[5] == 0xC0:
            bmc, sequence = struct.unpack_from("<II", d, 6)
            if bmc in keys:
                m = ipmi_peers.open_session_message(d, keys[bmc][2])
                out.append((bmc, sequence, m[4] >> 2, m[5]))
    return out


class SimulatorCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory_holder = TempDirectory()
        cls.directory = cls.directory_holder.__enter__()
        cls.sim = Simulator(cls.directory).start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        cls.directory_holder.__exit__(None, None, None)

    def tool(self, args, user="admin", password=None, port=None, extra=()):
        password = ipmi_peers.USERS[user][0] if password is None else password
        run = tqvexa(network(port or self.sim.port, user, extra) + args, self.directory, password)
        self.assertNotIn(password, run.out + run.err) if len(password) > 3 else None
        return run

    def judge(self, args, user="admin", privilege=None):
        return ipmitool(self.sim.port, user, args, privilege=privilege)

    def assertOneLine(self, run, text):
        self.assertEqual(3, run.code, run.err)
        lines = run.err.strip().split("\n")
        self.assertEqual(1, len(lines), run.err)
        self.assertIn(text, lines[0])


class AgainstIpmitool(SimulatorCase):
    def test_raw_requests_give_the_same_bytes(self):
        for request in (["0x06", "0x01"], ["0x06", "0x37"], ["0x0a", "0x40"]):
            with self.subTest(request=request):
                ours = self.tool(["ipmi", "raw"] + request)
                judge = self.judge(["raw"] + request)
                self.assertEqual((0, 0), (ours.code, judge[0]), ours.err + judge[2])
                self.assertEqual(judge[1].split(), ours.out.split())
        # Get SEL Time: the same clock, read a moment apart.
        ours = self.tool(["ipmi", "raw", "0x0a", "0x48"])
        judge = self.judge(["raw", "0x0a", "0x48"])
        seconds = lambda text: int.from_bytes(bytes(int(b, 16) for b in text.split()), "little")
        self.assertLessEqual(abs(seconds(ours.out) - seconds(judge[1])), 5)
        # The system interface's message form reaches the same controller.
        smic = self.tool(["ipmi", "raw", "--smic", "0x06", "0x01"])
        self.assertEqual(self.judge(["raw", "0x06", "0x01"])[1].split(), smic.out.split())

    def test_completion_codes_pass_through_unchanged(self):
        for request, code in ((["0x06", "0x99"], "0xc1"), (["0x0a", "0x43"], "0xc7")):
            with self.subTest(request=request):
                ours = self.tool(["ipmi", "raw"] + request)
                judge = self.judge(["raw"] + request)
                self.assertEqual(1, ours.code)
                self.assertNotEqual(0, judge[0])
                self.assertIn(f"rsp={code}", ours.err)
                self.assertIn(f"rsp={code}", judge[2])

    def sel_info(self):
        fields = {}
        for line in self.judge(["sel", "info"])[1].splitlines():
            if ":" in line:
                key, value = line.split(":", 1)
                fields[key.strip()] = value.strip()
        return fields

    def test_sel_info_add_list_and_clear(self):
        ours = self.tool(["sel", "info"])
        self.assertEqual(0, ours.code, ours.err)
        judge = self.sel_info()
        for key in ("Version", "Entries", "Free Space"):
            self.assertIn(f"{key}", ours.out)
            line = [l for l in ours.out.splitlines() if l.startswith(key)][0]
            self.assertEqual(judge[key], line.split(":", 1)[1].strip(), key)
        before = int(judge["Entries"])

        added = self.tool(["sel", "add", "0x12", "0", "3"])
        self.assertEqual(0, added.code, added.err)
        self.assertEqual(before + 1, int(self.sel_info()["Entries"]))

        ours = self.tool(["sel", "list"])
        judge = self.judge(["sel", "list"])
        self.assertEqual(0, ours.code, ours.err)
        ids = lambda text: [l.split("|")[0].strip().lower() for l in text.splitlines() if "|" in l]
        self.assertEqual(ids(judge[1]), ids(ours.out))
        self.assertEqual(before + 1, len(ids(ours.out)))

        cleared = self.tool(["sel", "clear"])
        self.assertEqual(0, cleared.code, cleared.err)
        self.assertEqual("0", self.sel_info()["Entries"])

    def test_chassis_status(self):
        ours = self.tool(["chassis", "status"])
        judge = self.judge(["chassis", "power", "status"])
        self.assertEqual(0, ours.code, ours.err)
        self.assertEqual(judge[1].strip(), ours.out.splitlines()[0].strip())

    def test_chassis_control_reaches_the_controller(self):
        # The simulator has no power control to carry it out (no start command is configured):
        # it refuses Chassis Control with 0xCC, to ipmitool and to us alike.
        run = self.tool(["chassis", "on"])
        judge = self.judge(["chassis", "power", "on"])
        self.assertEqual(1, run.code, run.err)
        self.assertIn("Invalid data field", judge[2])
        ours = self.tool(["ipmi", "raw", "0x00", "0x02", "0x01"])
        judge = self.judge(["raw", "0x00", "0x02", "0x01"])
        self.assertIn("rsp=0xcc", ours.err)
        self.assertIn("rsp=0xcc", judge[2])

    def test_the_password_is_nowhere_but_where_it_was_given(self):
        run = self.tool(["info"])
        self.assertEqual(0, run.code, run.err)
        prefix = os.environ.get("WINEPREFIX", os.path.join(os.path.dirname(WINE_RUN), "wineprefix"))
        written = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp", "tqvexa-*.machine"))
        written.append(os.path.join(self.directory, "tool.state"))
        for path in written:
            if os.path.exists(path):
                with open(path, "rb") as f:
                    self.assertNotIn(b"adminpw", f.read(), path)

    def test_a_user_below_the_commands_level_is_refused(self):
        ours = self.tool(["sel", "clear"], user="viewer", extra=("-L", "USER"))
        judge = self.judge(["sel", "clear"], user="viewer", privilege="USER")
        self.assertEqual(1, ours.code)
        self.assertIn("Insufficient privilege level (0xd4)", ours.err)
        self.assertIn("Insufficient privilege level", judge[2])

    def test_info_names_the_controller_and_shows_its_firmware(self):
        ours = self.tool(["info"])
        self.assertEqual(0, ours.code, ours.err)
        self.assertIn(f"127.0.0.1:{self.sim.port} (user 'admin'", ours.out)
        major, minor = self.judge(["raw", "0x06", "0x01"])[1].split()[2:4]
        self.assertIn(f"Controller firmware       : {int(major, 16)}.{int(minor, 16):02x}", ours.out)


class Faults(SimulatorCase):
    def test_wrong_password_and_wrong_user(self):
        run = self.tool(["ipmi", "raw", "0x06", "0x01"], password="not-the-password")
        self.assertOneLine(run, "wrong password for user 'admin'")
        self.assertNotEqual(0, ipmitool(self.sim.port, "admin", ["raw", "6", "1"], password="x")[0])
        run = tqvexa(network(self.sim.port, "nobody") + ["ipmi", "raw", "6", "1"], self.directory,
                     "whatever")
        self.assertOneLine(run, "unknown user 'nobody'")

    def test_missing_password_says_where_it_is_looked_for(self):
        run = tqvexa(network(self.sim.port) + ["ipmi", "raw", "6", "1"], self.directory)
        self.assertOneLine(run, "set IPMI_PASSWORD or name a password file")
        secret = os.path.join(self.directory, "bmc.password")
        with open(secret, "w") as f:
            f.write("adminpw\n")
        run = tqvexa(["-H", "127.0.0.1", "-p", str(self.sim.port), "-U", "admin", "-f",
                      windows_path(secret), "ipmi", "raw", "6", "1"], self.directory)
        self.assertEqual(0, run.code, run.err)

    def test_closed_port_answers_within_timeout_times_tries(self):
        port = ipmi_peers.free_udp_port()
        run = tqvexa(description(self.directory, port, 300, 2) + ["ipmi", "raw", "6", "1"],
                     self.directory, "adminpw")
        self.assertEqual(3, run.code)
        self.assertRegex(run.err.strip(), f"^tqvexa: (no answer from|the controller at) 127.0.0.1:{port}|"
                         f"^tqvexa: .*127.0.0.1:{port}")
        self.assertEqual(1, len(run.err.strip().split("\n")), run.err)
        self.assertLess(run.seconds, 3 * 0.3 + 5)

    def test_a_controller_that_stops_answering_mid_session(self):
        relay = Relay(self.sim.port)
        relay.blackhole_after = 8  # the session's set-up and the first requests pass
        try:
            run = tqvexa(description(self.directory, relay.port, 300, 2) + ["sel", "list"],
                         self.directory, "adminpw")
        finally:
            relay.stop()
        self.assertOneLine(run, "no answer from the controller")
        self.assertLess(run.seconds, 2 * 3 * 0.3 * 4 + 5)

    def test_a_session_the_controller_drops_is_set_up_again(self):
        relay = Relay(self.sim.port)
        original = relay._forward

        def restart_once(sock, data, to, direction):
            if direction == "up" and len(relay.requests) == 9 and not getattr(relay, "restarted", False):
                relay.restarted = True
                self.sim.stop()  # the controller forgets every session
                self.sim.start()
            original(sock, data, to, direction)

        relay._forward = restart_once
        try:
            run = tqvexa(description(self.directory, relay.port, 500, 3) + ["sel", "list"],
                         self.directory, "adminpw")
        finally:
            relay.stop()
        self.assertTrue(relay.restarted)
        self.assertEqual(0, run.code, run.err)
        # The restarted simulator runs its command file again (more entries): the whole list of
        # the new controller, read in a new session.
        self.assertEqual(self.tool(["sel", "list"]).out, run.out)
        opened = sum(1 for d in relay.requests if len(d) > 5 and d[4] == 6 and d[5] == 0x10)
        self.assertGreaterEqual(opened, 2)

    def test_forged_and_damaged_answers_are_dropped(self):
        expected = self.tool(["ipmi", "raw", "0x06", "0x01"]).out

        def damaged_first(datagram):
            if len(datagram) > 20 and datagram[5] == 0xC0:
                forged = bytearray(datagram)
                forged[-1] ^= 0x55               # integrity code
                other = bytearray(datagram)
                other[6] ^= 0x01                 # another session's id
                return [bytes(forged), bytes(other), datagram[:-7], datagram]
            return [datagram]

        relay = Relay(self.sim.port)
        relay.response_filter = damaged_first
        try:
            run = tqvexa(description(self.directory, relay.port, 500, 2) + ["ipmi", "raw", "6", "1"],
                         self.directory, "adminpw")
        finally:
            relay.stop()
        self.assertEqual(0, run.code, run.err)
        self.assertEqual(expected, run.out)

        relay = Relay(self.sim.port)
        relay.response_filter = lambda d: [d[:-1] + bytes([d[-1] ^ 1])] if d[5] == 0xC0 else [d]
        try:
            run = tqvexa(description(self.directory, relay.port, 200, 1) + ["ipmi", "raw", "6", "1"],
                         self.directory, "adminpw")
        finally:
            relay.stop()
        self.assertOneLine(run, "no answer from the controller")

    def test_the_session_is_closed_when_the_module_is_unloaded(self):
        relay = Relay(self.sim.port)
        try:
            run = tqvexa(description(self.directory, relay.port, 500, 2) + ["ipmi", "raw", "6", "1"],
                         self.directory, "adminpw")
            deadline = time.monotonic() + 2
            while len(relay.responses) < 8 and time.monotonic() < deadline:
                time.sleep(0.05)
        finally:
            relay.stop()
        self.assertEqual(0, run.code, run.err)
        # Set Session Privilege Level, Get Device ID (family detection, then the command),
        # Close Session with the controller's session id.
        commands = [command for _, _, _, command in decrypted_requests(relay)]
        self.assertEqual([0x3B, 0x01, 0x01, 0x3C], commands)

    def test_wrong_network_options_are_usage_errors(self):
        for args, text in ((["-U", "admin", "info"], "need -H HOST"),
                           (["-H", "bad host!", "info"], "bad host name"),
                           (["-H", "127.0.0.1", "-L", "root", "info"], "bad privilege level"),
                           (["-H", "127.0.0.1", "-U", "a\"b", "info"], "bad user name"),
                           (["-H", "127.0.0.1", "-p", "70000", "info"], "bad port"),
                           (["-H", "127.0.0.1", "-C"], "-C needs a value")):
            with self.subTest(args=args):
                run = tqvexa(args, self.directory, "adminpw")
                self.assertEqual(2, run.code, run.err)
                self.assertIn(text, run.err)

    def test_cipher_suite_0_needs_the_description_to_allow_it(self):
        run = tqvexa(network(self.sim.port) + ["-C", "0", "ipmi", "raw", "6", "1"], self.directory,
                     "adminpw")
        self.assertEqual(2, run.code)
        run = tqvexa(description(self.directory, self.sim.port, suite=0) + ["ipmi", "raw", "6", "1"],
                     self.directory, "adminpw")
        self.assertEqual(3, run.code)
        self.assertIn("network.cipher_suite", run.err)


class LossyNetwork(SimulatorCase):
    """A relay that drops, duplicates, delays or reorders 20 % of the datagrams."""

    def test_every_command_gets_its_own_answer(self):
        expected_id = self.tool(["ipmi", "raw", "0x06", "0x01"]).out
        expected_list = self.tool(["sel", "list"]).out
        relay = Relay(self.sim.port, fault_rate=0.2, seed=7)
        machine = description(self.directory, relay.port, 250, 8)
        try:
            for i in range(12):
                if i % 2 == 0:
                    run = tqvexa(machine + ["ipmi", "raw", "0x06", "0x01"], self.directory, "adminpw")
                    self.assertEqual((0, expected_id), (run.code, run.out), run.err)
                else:
                    run = tqvexa(machine + ["sel", "list"], self.directory, "adminpw")
                    self.assertEqual((0, expected_list), (run.code, run.out), run.err)
        finally:
            relay.stop()
        self.assertTrue(all(count > 0 for count in relay.faults.values()), relay.faults)

        sent = decrypted_requests(relay)
        self.assertGreater(len(sent), 30)
        retries = 0
        for (bmc, seq, rq, cmd), (bmc2, seq2, rq2, cmd2) in zip(sent, sent[1:]):
            if bmc == bmc2:
                self.assertGreater(seq2, seq)  # every try has a new session sequence number
                retries += (rq, cmd) == (rq2, cmd2)  # a retry keeps its IPMI sequence number
        self.assertGreater(retries, 0)


class CipherSuite17(unittest.TestCase):
    def setUp(self):
        self.holder = TempDirectory()
        self.directory = self.holder.__enter__()
        self.bmc = Suite17Controller()

    def tearDown(self):
        self.bmc.stop()
        self.holder.__exit__(None, None, None)

    def test_keys_and_integrity_codes_agree_with_pythons(self):
        run = tqvexa(network(self.bmc.port, extra=("-C", "17")) + ["ipmi", "raw", "6", "1"],
                     self.directory, "adminpw")
        self.assertEqual(0, run.code, run.err)
        self.assertEqual(" ".join(f"{b:02x}" for b in Suite17Controller.DEVICE_ID), run.out.strip())
        self.assertGreaterEqual(self.bmc.verified_requests, 2)  # privilege, Get Device ID
        self.assertEqual(0, self.bmc.rejected)

    def test_a_privilege_level_above_the_users_is_refused(self):
        self.bmc.max_privilege = 2
        run = tqvexa(network(self.bmc.port, extra=("-C", "17")) + ["ipmi", "raw", "6", "1"],
                     self.directory, "adminpw")
        self.assertEqual(3, run.code)
        self.assertIn("refused privilege level ADMINISTRATOR for user 'admin'", run.err)
        run = tqvexa(network(self.bmc.port, extra=("-C", "17", "-L", "USER")) +
                     ["ipmi", "raw", "6", "1"], self.directory, "adminpw")
        self.assertEqual(0, run.code, run.err)

    def test_the_kg_key_takes_the_passwords_place_in_the_session_keys(self):
        self.bmc.kg = b"controller-key"
        machine = description(self.directory, self.bmc.port, 300, 1, suite=17,
                              extra="kg_variable = TEST_KG\n")
        run = tqvexa(machine + ["ipmi", "raw", "6", "1"], self.directory, "adminpw",
                     env_extra={"TEST_KG": "controller-key"})
        self.assertEqual(0, run.code, run.err)
        run = tqvexa(machine + ["ipmi", "raw", "6", "1"], self.directory, "adminpw",
                     env_extra={"TEST_KG": "another-key"})
        self.assertEqual(3, run.code)
        self.assertIn("wrong K_g key", run.err)
        self.assertNotIn("another-key", run.err)

    def test_the_watchdog_entry_point_speaks_ipmi_to_the_controller(self):
        # ipmi_sim's Get Watchdog Timer answers short, so its watchdog is judged here.
        tool = lambda *args: tqvexa(network(self.bmc.port, extra=("-C", "17")) + list(args),
                                    self.directory, "adminpw")
        run = tool("watchdog", "reset")
        self.assertEqual(1, run.code)
        self.assertIn("0x80", run.err)
        run = tool("watchdog", "set", "120", "--action", "power-cycle")
        self.assertEqual(0, run.code, run.err)
        self.assertEqual(bytes([0x04, 0x03, 0x00, 0x00]) + struct.pack("<H", 1200),
                         self.bmc.watchdog)
        run = tool("watchdog", "get")
        self.assertEqual(0, run.code, run.err)
        self.assertIn("Watchdog Timer Is:      Started/Running", run.out)
        self.assertIn("Initial Countdown:      120 sec", run.out)
        run = tool("watchdog", "off")
        self.assertEqual(0, run.code, run.err)
        self.assertIsNone(self.bmc.watchdog_started)

    def test_wrong_password_and_a_suite_the_controller_lacks(self):
        run = tqvexa(network(self.bmc.port, extra=("-C", "17")) + ["ipmi", "raw", "6", "1"],
                     self.directory, "wrong")
        self.assertEqual(3, run.code)
        self.assertIn("wrong password", run.err)
        run = tqvexa(description(self.directory, self.bmc.port, 300, 1, suite=3) +
                     ["ipmi", "raw", "6", "1"], self.directory, "adminpw")
        self.assertEqual(3, run.code)
        self.assertIn("does not offer cipher suite 3", run.err)


if __name__ == "__main__":
    WINE_RUN, TQVEXA = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
