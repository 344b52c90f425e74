#!/usr/bin/python3
"""Two windows, a kill and a link, with real X events.

Two Veldras run at once and each saves a site with Ctrl+I: both sites are
in the settings once both closed, the first closed first. A third, in
the folder of 20 files, sets a download limit in its Transfer menu,
queues them all, and is killed (SIGKILL) a few seconds later: the limit
(in the settings) and the queue (in its journal) were on disk; the next start, at its login, offers what was
left, and every file arrives whole, no part file left beside them. While
that one runs, a second "veldra ftp://..." hands the address to it and
ends: the window asks before it leaves its server, and opens the
address's folder.

Usage: settings_e2e.py VELDRA SUPPORT_DIR
"""
import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Veldra, descendants, session, start_server, wait_for  # noqa: E402


def status(program):
    panel = program.bus.control(program.app, "Connection status")
    return panel.description if panel is not None else ""


def section(text, name):
    """The lines of one [section] of an INI file."""
    found = re.search(r"^\[%s\]$(.*?)(?=^\[|\Z)" % name, text, re.M | re.S)
    return found.group(1) if found else ""


def folder_text(program):
    field = program.bus.control(program.app, "FTP Folder", "text")
    return field.queryText().getText(0, -1) if field is not None else ""


def main():
    veldra, support = sys.argv[1], sys.argv[2]
    with session("veldra-settings-") as (work, display, bus, processes):
        root, home, local = (os.path.join(work, name) for name in ("root", "home", "local"))
        for folder in (os.path.join(root, "pub"), os.path.join(root, "other"), home, local):
            os.makedirs(folder)
        files = {}
        for i in range(20):
            files["file %02d.bin" % i] = os.urandom(100_000)
            with open(os.path.join(root, "pub", "file %02d.bin" % i), "wb") as out:
                out.write(files["file %02d.bin" % i])
        open(os.path.join(root, "other", "there.txt"), "w").close()
        server, port = start_server(support, root)
        processes.append(server)
        settings = os.path.join(home, ".config", "Tarnwick", "Veldra.ini")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as out:
            out.write("[General]\nLastFile=%s/x\n" % local)

        # Two windows, each saves a site; closed one after the other.
        first = Veldra(veldra, display, bus, home)
        processes.append(first.process)
        second = Veldra(veldra, display, bus, home)
        processes.append(second.process)
        for program, address in ((first, "one.example"), (second, "two.example")):
            display.xdotool("windowactivate", "--sync", program.window)
            program.click(*program.place("FTP Address", "combo box"))
            program.type_text(address)
            program.keys("ctrl+i")
        time.sleep(1.5)
        first.close()
        assert second.process.poll() is None, second.process.stderr.read()
        second.close()
        text = open(settings).read()
        assert "one.example" in text and "two.example" in text, text

        # A limit and a queue, then a kill.
        program = Veldra(veldra, display, bus, home)
        processes.append(program.process)
        program.connect(port)
        program.open_folder("/pub")
        program.keys("alt+t", "s", "d")
        wait_for(lambda: display.shown("^Download Limit$"), what="the limit's question")
        time.sleep(0.3)
        program.keys("ctrl+a")
        program.type_text("200")
        program.keys("Return")
        program.click(*program.place("Remote files", "list", left=True))
        program.keys("ctrl+a", "ctrl+d")
        wait_for(lambda: any(name.endswith(".bin") for name in os.listdir(local)), what="the downloads to begin")
        time.sleep(2)
        program.process.send_signal(signal.SIGKILL)
        program.process.wait()
        text = open(settings).read()
        assert re.search(r"^DownloadLimit=200$", section(text, "Transfers"), re.M), text
        # The queue is in its journal beside the settings, under the run
        # that was killed.
        journal = sqlite3.connect(os.path.join(os.path.dirname(settings), "queue.db"))
        rows = journal.execute("SELECT run, count(*) FROM transfers GROUP BY run").fetchall()
        journal.close()
        assert len(rows) == 1 and rows[0][0].startswith("%d:" % program.process.pid), rows
        assert 1 <= rows[0][1] < 20, rows
        assert "[Queue]" not in text, text

        # The next start offers it at the login, and it all arrives.
        program = Veldra(veldra, display, bus, home)
        processes.append(program.process)
        program.connect(port)
        program.answer_question("alt+y")
        wait_for(lambda: all(os.path.exists(os.path.join(local, name)) and
                             open(os.path.join(local, name), "rb").read() == data for name, data in files.items()),
                 60, "every file, whole")
        wait_for(lambda: sorted(os.listdir(local)) == sorted(files), 10,
                 "no part file left: %s" % sorted(set(os.listdir(local)) - set(files)))

        # An address from a link, handed to this window.
        started = time.time()
        handed = subprocess.run([veldra, "ftp://tester:secret@127.0.0.1:%d/other/" % port],
                                env=dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                                         QT_QPA_PLATFORM="xcb"),
                                capture_output=True, text=True, timeout=30)
        assert handed.returncode == 0, handed.stderr
        assert time.time() - started < 10, "the second start did not hand over at once"
        program.answer_question("alt+y")
        wait_for(lambda: folder_text(program) == "/other", 15, "the handed address's folder")
        assert status(program) == "Status: Online"
        program.close()
        print("settings end-to-end: two windows kept each other's sites; a run killed left its limit and its "
              "queue, which the next start finished whole; an address handed to the running window")


if __name__ == "__main__":
    main()
