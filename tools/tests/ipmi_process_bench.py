"""100 runs of 'tqvexa ipmi raw 0x06 0x01' against 100 runs of 'ipmitool -I lanplus raw 0x06
0x01' on the same ipmi_sim, interleaved in five rounds of 20 each; prints the medians of the
rounds and their ratio. Each run is a new process that sets up (and closes) its own session, as
ipmitool's do; a caller that sends many requests keeps one process with the interface open.

Usage: ipmi_process_bench.py WINE_RUN TQVEXA_EXE"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ipmi_peers import Simulator, TempDirectory, find_peer  # noqa: E402


def timed(command, env, runs):
    start = time.monotonic()
    for _ in range(runs):
        done = subprocess.run(command, env=env, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"{command[0]} failed: {done.stderr!r}")
    return (time.monotonic() - start) / runs


def main():
    wine_run, tool = sys.argv[1], sys.argv[2]
    with TempDirectory() as directory:
        sim = Simulator(directory, sel_entries=0).start()
        try:
            env = dict(os.environ, IPMI_PASSWORD="adminpw",
                       TQVEXA_STATE="Z:" + os.path.join(directory, "bench.state").replace("/", "\\"))
            ours = [wine_run, tool, "-H", "127.0.0.1", "-p", str(sim.port), "-U", "admin", "-E",
                    "ipmi", "raw", "0x06", "0x01"]
            theirs = [find_peer("ipmitool"), "-I", "lanplus", "-H", "127.0.0.1", "-p", str(sim.port),
                      "-U", "admin", "-E", "-C", "3", "raw", "0x06", "0x01"]
            subject, peer = [], []
            for round_number in range(5):
                pair = [(subject, ours), (peer, theirs)]
                for samples, command in (pair if round_number % 2 == 0 else reversed(pair)):
                    samples.append(timed(command, env, 20))
        finally:
            sim.stop()
    s, p = statistics.median(subject), statistics.median(peer)
    print(f"{'tqvexa ipmi raw vs ipmitool raw (per process)':52} {s * 1e9:9.1f} "
          f"[{min(subject) * 1e9:5.0f}-{max(subject) * 1e9:5.0f}] {p * 1e9:9.1f} "
          f"[{min(peer) * 1e9:5.0f}-{max(peer) * 1e9:5.0f}] {s / p:6.2f}x (reported, no goal)")


if __name__ == "__main__":
    main()
