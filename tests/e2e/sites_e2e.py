#!/usr/bin/python3
"""A user who comes from FileZilla, with real X events.

The home folder holds FileZilla's site list: a folder "Kunden & Co" with a
site of the test server (FTP with TLS where offered, its password, its
remote folder "pub"), and an HTTP site Veldra cannot take. At the first
start Veldra offers the import; the user says Yes (Alt+Y) and reads what
did not come along. In the site manager (Ctrl+S) the user drags the site
out of its folder to the top, clicks it and Connect: the saved password logs in and the remote folder opens. The
password went into the keyring, not into Veldra's settings. A second start
asks nothing and connects with "--site", the password from the keyring; a
third opens an ftp:// address whose password never reaches the log. A
fourth, at the first start of another home, waits for the import's
question to be answered before it connects.

Usage: sites_e2e.py VELDRA SUPPORT_DIR
"""
import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Veldra, descendants, session, start_keyring, start_server, wait_for  # noqa: E402
from sftp_e2e import drag  # noqa: E402

SITE_LIST = """<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<FileZilla3 version="3.63.0" platform="*nix">
    <Servers>
        <Folder expanded="1">Kunden &amp; Co
            <Server>
                <Host>127.0.0.1</Host>
                <Port>%d</Port>
                <Protocol>0</Protocol>
                <Type>0</Type>
                <User>tester</User>
                <Pass encoding="base64">%s</Pass>
                <Logontype>1</Logontype>
                <PasvMode>MODE_DEFAULT</PasvMode>
                <EncodingType>Auto</EncodingType>
                <BypassProxy>0</BypassProxy>
                <Name>Bäckerei Web</Name>
                <RemoteDir>1 0 3 pub</RemoteDir>
            </Server>
        </Folder>
        <Server>
            <Host>www.example.org</Host>
            <Port>443</Port>
            <Protocol>5</Protocol>
            <Name>Web panel</Name>
        </Server>
    </Servers>
</FileZilla3>
"""


def status(program):
    panel = program.bus.control(program.app, "Connection status")
    return panel.description if panel is not None else ""


def log_lines(program):
    return [node.name for node in descendants(program.bus.control(program.app, "Log"))]


def folder_text(program):
    box = program.bus.control(program.app, "FTP Folder", "text")
    return box.queryText().getText(0, -1)


def main():
    veldra, support = sys.argv[1], sys.argv[2]
    with session("veldra-sites-") as (work, display, bus, processes):
        root, home = os.path.join(work, "root"), os.path.join(work, "home")
        os.makedirs(os.path.join(root, "pub"))
        with open(os.path.join(root, "pub", "welcome.txt"), "w") as out:
            out.write("hello")
        os.makedirs(os.path.join(home, ".config", "filezilla"))
        server, port = start_server(support, root)
        processes.append(server)
        with open(os.path.join(home, ".config", "filezilla", "sitemanager.xml"), "w") as out:
            out.write(SITE_LIST % (port, base64.b64encode(b"secret").decode()))
        start_keyring(home)

        # The first start offers the list; the user takes it.
        program = Veldra(veldra, display, bus, home)
        processes.append(program.process)
        wait_for(lambda: display.shown("^Veldra$"), what="the offer to import")
        time.sleep(0.5)
        program.keys("alt+y")
        # What did not come along, in one message after it.
        wait_for(lambda: any("Not everything could come along" in node.name for node in descendants(program.app)),
                 15, "the message of what did not come along")
        time.sleep(0.3)
        program.answer_question("Return")

        # The site manager: the site clicked, then Connect.
        display.xdotool("windowactivate", "--sync", program.window)
        program.keys("ctrl+s")
        wait_for(lambda: display.shown("^Site Manager$"), what="the site manager")
        time.sleep(0.5)
        manager = bus.control(program.app, "Sites")
        assert manager is not None, "no site tree"
        site = [node for node in descendants(manager) if node.name == "Bäckerei Web"]
        assert site, [node.name for node in descendants(manager)]
        # Dragged out of its folder onto the tree's empty space: the top.
        start = bus.centre(site[0])
        tree_x, tree_y = manager.queryComponent().getPosition(bus.pyatspi.DESKTOP_COORDS)
        tree_height = manager.queryComponent().getSize()[1]
        drag(display, start, (start[0], tree_y + tree_height - 20))
        time.sleep(0.5)
        site = [node for node in descendants(manager) if node.name == "Bäckerei Web"]
        program.click(*bus.centre(site[0]))
        dialog = manager
        while dialog.getRoleName() != "dialog":
            dialog = dialog.parent
        connect = [node for node in descendants(dialog) if node.name == "Connect"]
        assert connect, "no Connect button in the manager"
        program.click(*bus.centre(connect[0]))
        wait_for(lambda: status(program) == "Status: Online", 15, "the connection")
        wait_for(lambda: folder_text(program) == "/pub", 10, "the site's folder")
        assert any("The server offers no TLS" in line for line in log_lines(program)), log_lines(program)
        program.close()
        with open(os.path.join(home, ".config", "Tarnwick", "Veldra.ini"), encoding="utf-8") as settings:
            text = settings.read()
        assert "Name=B\\xe4ckerei Web" in text or "Name=Bäckerei Web" in text, text
        assert "Folder=Kunden" not in text, "the dragged site is still in its folder"
        assert "secret" not in text and "c2VjcmV0" not in text, "the password is in the settings file"

        # Again, by its path on the command line: nothing asked, the
        # password from the keyring.
        program = Veldra(veldra, display, bus, home, arguments=("--site", "Bäckerei Web"))
        processes.append(program.process)
        wait_for(lambda: status(program) == "Status: Online", 15, "the connection by --site")
        wait_for(lambda: folder_text(program) == "/pub", 10, "the site's folder")
        assert not display.shown("^Veldra$"), "a question came at the second start"
        program.close()

        # An address from a link, its password in it.
        program = Veldra(veldra, display, bus, home,
                         arguments=("ftp://tester:secret@127.0.0.1:%d/pub/" % port,))
        processes.append(program.process)
        wait_for(lambda: status(program) == "Status: Online", 15, "the connection by address")
        wait_for(lambda: folder_text(program) == "/pub", 10, "the address's folder")
        assert not [line for line in log_lines(program) if "secret" in line], log_lines(program)
        program.close()

        # A link clicked at the very first start: the import's question is
        # answered (No) before the connection starts.
        fresh = os.path.join(work, "fresh")
        os.makedirs(os.path.join(fresh, ".config", "filezilla"))
        with open(os.path.join(fresh, ".config", "filezilla", "sitemanager.xml"), "w") as out:
            out.write(SITE_LIST % (port, base64.b64encode(b"secret").decode()))
        program = Veldra(veldra, display, bus, fresh, arguments=("ftp://tester:secret@127.0.0.1:%d/pub/" % port,))
        processes.append(program.process)
        wait_for(lambda: display.shown("^Veldra$"), what="the offer to import")
        time.sleep(1)
        assert status(program) == "Status: Offline", "connected under the question"
        program.answer_question("alt+n")
        wait_for(lambda: status(program) == "Status: Online", 15, "the connection after the question")
        program.close()
        print("sites end-to-end: FileZilla's list offered at the first start and imported, a site connected "
              "from the manager with its password from the keyring and its folder, again by --site, and an "
              "address with a password kept out of the log")


if __name__ == "__main__":
    main()
