#!/usr/bin/env python3
"""Writers killed at random moments by kill -9 of their Wine process.

ini_kill9.py WINE_RUN WINEPREFIX WRITER_EXE

Each round starts ini_kill_writer under Wine, waits for its first reported write (most rounds)
or not at all, waits a random moment more and kills the Windows program's own Unix process with
SIGKILL: the process started as "wine WRITER" becomes the program itself (a Windows program
cannot tell its Unix id: files are opened by the wineserver, so Z:\proc\self is the server). The next writer checks the file the killed one left
(see ini_kill_writer.cpp) and records a failure in REPORT.fail. Wine is run directly, not through
WINE_RUN, which would run a program that died of a signal once more; WINE_RUN only starts the
prefix's persistent wineserver first. Bounded in kills and in time.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KILLS = 120
TIME_LIMIT = 25.0
FIRST_WRITE_LIMIT = 10.0
START = b"; kill test\r\n[keep]\r\nname=Wine & Debian\r\nempty=\r\n\r\n[s0]\r\nk0=start\r\n"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def reported(report):
    try:
        with open(report, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


def wine_environment(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all", LC_ALL="C.UTF-8",
               WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d")
    env.pop("DISPLAY", None)
    return env


def start(env, writer, file, report, writes=None):
    command = ["wine", writer, windows_path(file), windows_path(report)]
    if writes is not None:
        command.append(str(writes))
    return subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for(condition, limit):
    deadline = time.monotonic() + limit
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.001)
    return condition()


def failure(report):
    try:
        with open(report + ".fail", "rb") as f:
            return f.read().decode(errors="replace")
    except FileNotFoundError:
        return None


def main():
    wine_run, prefix, writer = sys.argv[1:4]
    subprocess.run([wine_run, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    env = wine_environment(prefix)
    work = tempfile.mkdtemp(prefix="ini_kill9_")
    try:
        os.mkdir(os.path.join(work, "ini"))
        file = os.path.join(work, "ini", "f.ini")
        report = os.path.join(work, "report.txt")
        with open(file, "wb") as f:
            f.write(START)
        chance = random.Random(20261225)
        began = time.monotonic()
        kills = 0
        while kills < KILLS and time.monotonic() - began < TIME_LIMIT:
            before = reported(report)
            process = start(env, writer, file, report)
            # Most kills fall among the writes; some during the start, the check and the repair.
            if chance.random() < 0.8:
                wait_for(lambda: reported(report) > before or process.poll() is not None,
                         FIRST_WRITE_LIMIT)
                time.sleep(chance.random() * 0.025)
            else:
                time.sleep(chance.random() * 0.3)
            if process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
            try:
                process.wait(timeout=FIRST_WRITE_LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            kills += 1
            why = failure(report)
            if why is not None:
                print("after kill %d: %s" % (kills, why))
                with open(report, "rb") as f:
                    print("report ends with %r" % f.read()[-60:])
                with open(file, "rb") as f:
                    print("file: %r" % f.read())
                return 1
        last = start(env, writer, file, report, writes=1)
        code = last.wait(timeout=60)
        why = failure(report)
        print("%d kills, %d writes reported" % (kills, reported(report)))
        if code != 0 or why is not None:
            print("the check after the last kill failed: %s" % why)
            return 1
        if kills < 50:
            print("too few kills in the time")
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
