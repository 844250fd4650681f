"""The peers the network controller is judged against, for the tests: OpenIPMI's ipmi_sim with
a configuration written here (users, a SEL, a GUID, a free loopback port), ipmitool, a UDP relay
that damages the traffic, and a small RMCP+ controller of cipher suite 17 whose cryptography is
Python's own (hmac, hashlib; AES from the cryptography package), since ipmi_sim has no suite 17.
Everything listens on 127.0.0.1 only and is stopped by its process id or thread."""

import hashlib
import hmac
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

GUID_HEX = "a123456789abcdef0123456789abcdef"
USERS = {"admin": ("adminpw", "admin"), "oper": ("operpw", "operator"), "viewer": ("viewpw", "user")}


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def find_peer(name):
    path = shutil.which(name)
    if path is None:
        raise RuntimeError(f"the peer '{name}' is not installed (scripts/install-deps)")
    return path


class Simulator:
    """ipmi_sim on a free loopback port, with its state in a directory of its own."""

    def __init__(self, directory, sel_entries=3):
        self.directory = directory
        self.port = free_udp_port()
        self.process = None
        self.state = os.path.join(directory, "sim-state")
        os.makedirs(self.state, exist_ok=True)
        users = "\n".join(
            f'  user {n} true "{name}" "{pw}" {priv} 10 none md2 md5 straight'
            for n, (name, (pw, priv)) in enumerate(USERS.items(), start=2))
        with open(os.path.join(directory, "lan.conf"), "w") as f:
            f.write(f"""name "tqvexa-test"
set_working_mc 0x20
  startlan 1
    addr 127.0.0.1 {self.port}
    priv_limit admin
    allowed_auths_callback none md2 md5 straight
    allowed_auths_user none md2 md5 straight
    allowed_auths_operator none md2 md5 straight
    allowed_auths_admin none md2 md5 straight
    guid {GUID_HEX}
  endlan
{users}
""")
        entries = "\n".join(
            f"sel_add 0x20 0x02 0x00 0x00 0x00 0x00 0x20 0x00 0x04 0x12 0x{i:02x} 0x6f 0x03 0xff 0xff"
            for i in range(sel_entries))
        with open(os.path.join(directory, "sim.emu"), "w") as f:
            f.write(f"""mc_setbmc 0x20
mc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f 0x1291 0xf02 persist_sdr
sel_enable 0x20 1000 0x0a
{entries}
mc_enable 0x20
""")

    def start(self):
        self.process = subprocess.Popen(
            [find_peer("ipmi_sim"), "-c", os.path.join(self.directory, "lan.conf"), "-f",
             os.path.join(self.directory, "sim.emu"), "-s", self.state, "-n"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if ipmitool(self.port, "admin", ["raw", "0x06", "0x01"], timeout=5)[0] == 0:
                return self
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("ipmi_sim did not start")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None


def ipmitool(port, user, args, password=None, suite=3, privilege=None, timeout=30):
    password = USERS[user][0] if password is None else password
    command = [find_peer("ipmitool"), "-I", "lanplus", "-H", "127.0.0.1", "-p", str(port), "-U",
               user, "-P", password, "-C", str(suite), "-R", "2", "-N", "1"]
    if privilege:
        command += ["-L", privilege]
    done = subprocess.run(command + args, capture_output=True, text=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


# ---- RMCP+ as the tests see it ----

def checksum(data):
    return (-sum(data)) & 0xFF


def session_keys(hash_name, password, kg, rakp1_payload, rakp2_payload):
    """SIK, K1 and K2 from the RAKP 1 and 2 payloads of a session."""
    digest = getattr(hashlib, hash_name)
    rm = rakp1_payload[8:24]
    role = rakp1_payload[24]
    name = rakp1_payload[28:28 + rakp1_payload[27]]
    rc = rakp2_payload[8:24]
    sik = hmac.new(kg or password, rm + rc + bytes([role, len(name)]) + name, digest).digest()
    size = digest().digest_size
    k1 = hmac.new(sik, b"\x01" * size, digest).digest()
    k2 = hmac.new(sik, b"\x02" * size, digest).digest()
    return sik, k1, k2


def open_session_message(packet, k2):
    """The IPMI message inside an encrypted session packet."""
    length = struct.unpack_from("<H", packet, 14)[0]
    payload = packet[16:16 + length]
    decryptor = Cipher(algorithms.AES(k2[:16]), modes.CBC(payload[:16])).decryptor()
    plain = decryptor.update(payload[16:]) + decryptor.finalize()
    return plain[:len(plain) - 1 - plain[-1]]


class Relay:
    """Forwards datagrams between one client and a controller, applying a fault to some of them;
    records what passed. Faults: drop, duplicate, delay, reorder (held back until the next
    datagram in the same direction)."""

    def __init__(self, target_port, fault_rate=0.0, seed=1, delay=0.15):
        self.target = ("127.0.0.1", target_port)
        self.outer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.outer.bind(("127.0.0.1", 0))
        self.port = self.outer.getsockname()[1]
        self.inner = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.inner.bind(("127.0.0.1", 0))
        self.rate = fault_rate
        self.random = random.Random(seed)
        self.delay = delay
        self.client = None
        self.requests = []   # datagrams from the client, in arrival order
        self.responses = []
        self.faults = {"drop": 0, "duplicate": 0, "delay": 0, "reorder": 0}
        self.held = {}
        self.blackhole_after = None  # stop forwarding requests after this many
        self.response_filter = None  # f(datagram) -> list of datagrams to send instead
        self.stop_flag = threading.Event()
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _send(self, sock, data, to):
        try:
            sock.sendto(data, to)
        except OSError:
            pass

    def _forward(self, sock, data, to, direction):
        if self.rate and self.random.random() < self.rate:
            fault = self.random.choice(sorted(self.faults))
            self.faults[fault] += 1
            if fault == "drop":
                return
            if fault == "duplicate":
                self._send(sock, data, to)
            elif fault == "delay":
                threading.Timer(self.delay, self._send, (sock, data, to)).start()
                return
            elif fault == "reorder":
                previous = self.held.pop(direction, None)
                self.held[direction] = (sock, data, to)
                if previous:
                    self._send(*previous)
                return
        self._send(sock, data, to)
        held = self.held.pop(direction, None)
        if held:
            self._send(*held)

    def _run(self):
        import select
        while not self.stop_flag.is_set():
            ready, _, _ = select.select([self.outer, self.inner], [], [], 0.05)
            for sock in ready:
                try:
                    data, address = sock.recvfrom(4096)
                except OSError:
                    continue
                with self.lock:
                    if sock is self.outer:
                        self.client = address
                        self.requests.append(data)
                        if self.blackhole_after is not None and len(self.requests) > self.blackhole_after:
                            continue
                        self._forward(self.inner, data, self.target, "up")
                    elif self.client is not None:
                        self.responses.append(data)
                        out = [data] if self.response_filter is None else self.response_filter(data)
                        for datagram in out:
                            self._forward(self.outer, datagram, self.client, "down")

    def stop(self):
        self.stop_flag.set()
        self.thread.join(5)
        self.outer.close()
        self.inner.close()


class Suite17Controller:
    """A controller that speaks RMCP+ with cipher suite 17 only (RAKP-HMAC-SHA256,
    HMAC-SHA256-128, AES-CBC-128) and answers Set Session Privilege Level, Get Device ID and Close
    Session; every key and code is computed here with hmac/hashlib."""

    DEVICE_ID = bytes([0x17, 0x01, 0x02, 0x34, 0x02, 0x84, 0x7A, 0x1D, 0x00, 0x00, 0x42])

    def __init__(self, user="admin", password=b"adminpw", kg=None, max_privilege=4):
        self.user = user.encode()
        self.password = password
        self.kg = kg
        self.max_privilege = max_privilege
        # Set Watchdog Timer's six bytes as last set; running and the moment it was started.
        self.watchdog = None
        self.watchdog_started = None
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.guid = bytes.fromhex(GUID_HEX)
        self.sessions = {}
        self.verified_requests = 0
        self.rejected = 0
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    @staticmethod
    def _mac(key, data, size=None):
        code = hmac.new(key, data, hashlib.sha256).digest()
        return code if size is None else code[:size]

    def _plus(self, payload_type, session_id, sequence, payload):
        return (bytes([6, 0, 0xFF, 7, 6, payload_type]) + struct.pack("<IIH", session_id, sequence,
                                                                       len(payload)) + payload)

    def _run(self):
        while not self.stop_flag.is_set():
            self.sock.settimeout(0.05)
            try:
                data, client = self.sock.recvfrom(4096)
            except (socket.timeout, OSError):
                continue
            answer = self._answer(data)
            if answer:
                self.sock.sendto(answer, client)

    def _answer(self, p):
        if len(p) < 14 or p[:4] != bytes([6, 0, 0xFF, 7]):
            return None
        if p[4] == 0:  # Get Channel Authentication Capabilities, IPMI 1.5 form
            m = p[14:]
            data = bytes([0x01, 0x80, 0x04, 0x02, 0, 0, 0, 0])
            return bytes([6, 0, 0xFF, 7, 0]) + bytes(8) + bytes([len(data) + 8]) + self._message(m, 0, data)
        kind = p[5] & 0x3F
        payload = p[16:16 + struct.unpack_from("<H", p, 14)[0]]
        if kind == 0x10:
            console = struct.unpack_from("<I", payload, 4)[0]
            if payload[12] != 3 or payload[20] != 4 or payload[28] != 1:
                return self._plus(0x11, 0, 0, bytes([payload[0], 0x11]) + bytes(6))
            bmc = 0x1700 + len(self.sessions) + 1
            self.sessions[bmc] = {"console": console, "seq": 0}
            reply = (bytes([payload[0], 0, 4, 0]) + struct.pack("<II", console, bmc) +
                     payload[8:32])
            return self._plus(0x11, 0, 0, reply)
        if kind == 0x12:
            bmc = struct.unpack_from("<I", payload, 4)[0]
            s = self.sessions[bmc]
            s["rakp1"] = payload
            name = payload[28:28 + payload[27]]
            if name != self.user:
                return self._plus(0x13, 0, 0, bytes([payload[0], 0x0D]) + bytes(6))
            s["rc"] = os.urandom(16)
            code = self._mac(self.password, struct.pack("<II", s["console"], bmc) + payload[8:24] +
                             s["rc"] + self.guid + bytes([payload[24], len(name)]) + name)
            reply = bytes([payload[0], 0, 0, 0]) + struct.pack("<I", s["console"]) + s["rc"] + self.guid + code
            s["rakp2"] = reply
            return self._plus(0x13, 0, 0, reply)
        if kind == 0x14:
            bmc = struct.unpack_from("<I", payload, 4)[0]
            s = self.sessions[bmc]
            r1 = s["rakp1"]
            name = r1[28:28 + r1[27]]
            expected = self._mac(self.password, s["rc"] + struct.pack("<I", s["console"]) +
                                 bytes([r1[24], len(name)]) + name)
            if not hmac.compare_digest(expected, payload[8:40]):
                return self._plus(0x15, 0, 0, bytes([payload[0], 0x0F]) + bytes(6))
            s["sik"], s["k1"], s["k2"] = session_keys("sha256", self.password, self.kg, r1, s["rakp2"])
            icv = self._mac(s["sik"], r1[8:24] + struct.pack("<I", bmc) + self.guid, 16)
            return self._plus(0x15, 0, 0, bytes([payload[0], 0, 0, 0]) + struct.pack("<I", s["console"]) + icv)
        if p[5] == 0xC0:
            return self._session(p)
        return None

    def _message(self, request, cc, data):
        netfn_lun = ((request[1] >> 2) | 1) << 2
        head = bytes([0x81, netfn_lun])
        body = bytes([0x20, request[4], request[5], cc]) + data
        return head + bytes([checksum(head)]) + body + bytes([checksum(body)])

    def _session(self, p):
        bmc = struct.unpack_from("<I", p, 6)[0]
        s = self.sessions.get(bmc)
        if s is None or "k1" not in s or self._mac(s["k1"], p[4:-16], 16) != p[-16:]:
            self.rejected += 1
            return None
        self.verified_requests += 1
        m = open_session_message(p, s["k2"])
        command = m[5]
        if command == 0x3B:
            # 0x81: the level is not available for this user
            reply = (self._message(m, 0, bytes([m[6]])) if m[6] <= self.max_privilege
                     else self._message(m, 0x81, b""))
        elif command == 0x01:
            reply = self._message(m, 0, self.DEVICE_ID)
        elif command in (0x22, 0x24, 0x25):
            reply = self._watchdog(m, command, m[6:-1])
        elif command == 0x3C:
            reply = self._message(m, 0, b"")
        else:
            reply = self._message(m, 0xC1, b"")
        pad = (16 - (len(reply) + 1) % 16) % 16
        plain = reply + bytes(range(1, pad + 1)) + bytes([pad])
        iv = os.urandom(16)
        encryptor = Cipher(algorithms.AES(s["k2"][:16]), modes.CBC(iv)).encryptor()
        payload = iv + encryptor.update(plain) + encryptor.finalize()
        s["seq"] += 1
        packet = self._plus(0xC0, s["console"], s["seq"], payload)
        trailer_pad = (4 - (len(packet) - 4 + 2) % 4) % 4
        packet += b"\xff" * trailer_pad + bytes([trailer_pad, 7])
        return packet + self._mac(s["k1"], packet[4:], 16)

    def _watchdog(self, m, command, data):
        """A watchdog timer as IPMI describes it, counted in 100 ms units of real time."""
        if command == 0x24:
            if len(data) != 6:
                return self._message(m, 0xC7, b"")
            self.watchdog = bytes(data)
            keep = data[0] & 0x40 and self.watchdog_started is not None
            self.watchdog_started = self.watchdog_started if keep else None
            return self._message(m, 0, b"")
        if command == 0x22:
            if self.watchdog is None:
                return self._message(m, 0x80, b"")
            self.watchdog_started = time.monotonic()
            return self._message(m, 0, b"")
        if self.watchdog is None:
            return self._message(m, 0, bytes(8))
        initial = struct.unpack_from("<H", self.watchdog, 4)[0]
        running = self.watchdog_started is not None
        present = initial
        if running:
            present = max(0, initial - int((time.monotonic() - self.watchdog_started) * 10))
        use = (self.watchdog[0] & 0x07) | (0x40 if running else 0)
        return self._message(m, 0, bytes([use, self.watchdog[1], self.watchdog[2], 0]) +
                             struct.pack("<HH", initial, present))

    def stop(self):
        self.stop_flag.set()
        self.thread.join(5)
        self.sock.close()


class TempDirectory:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="tqvexa-ipmi-")
        return self.path

    def __exit__(self, *_):
        shutil.rmtree(self.path, ignore_errors=True)
