#!/usr/bin/env python3
"""Takes the pictures of packaging/screenshots/ from the real app on the demo
deployment: the bundle's pennalo-devserver on loopback and the launcher in an
isolated HOME, driven over AT-SPI (the helpers of tests/e2e/first_journey.py).
The demo student tim.kaiser signs in; the window is set to the size asked
for and photographed alone: the dashboard, the substitution plan, the
timetable.

  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
    /usr/bin/python3 packaging/screenshots/take_screenshots.py --bundle build/bundle

Uses the devserver's fixed ports (run it where no other devserver runs).
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "e2e"))
import first_journey as journey  # noqa: E402
from first_journey import Failure, button, find, press, wait_for  # noqa: E402

import pyatspi  # noqa: E402

STUDENT = "tim.kaiser"


def window_of(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def photograph(window, path):
    time.sleep(1.0)  # page transitions and pictures settle
    subprocess.check_call(["import", "-window", window, path])
    print("wrote", path, flush=True)


def open_from_drawer(app, entry):
    """In a narrow window the drawer opens from the menu button; a wide one
    shows it beside the page."""
    menu = find(app, name="Menü öffnen", role=pyatspi.ROLE_PUSH_BUTTON)
    if menu:
        press(menu)
    press(button(app, entry))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--width", type=int, default=1024)
    parser.add_argument("--height", type=int, default=768)
    args = parser.parse_args()
    session = journey.Session(os.path.abspath(args.bundle))
    session.proc = None
    try:
        session.start_server()
        app = session.start_app()
        window = wait_for("the app's window", lambda: window_of(session.proc.pid), timeout=20)
        subprocess.check_call(["xdotool", "windowsize", "--sync", window, str(args.width),
                               str(args.height)])
        journey.sign_in(app, STUDENT, journey.SIBLING_NAME_PART, journey.SIBLING_CLASS)
        wait_for("the Moodle card's courses", lambda: find(app, contains="Meine Kurse"),
                 timeout=20)
        photograph(window, os.path.join(args.out, "dashboard.png"))

        open_from_drawer(app, "Vertretungsplan")
        wait_for("an entry line", lambda: find(app, contains=". Stunde |"), timeout=30)
        photograph(window, os.path.join(args.out, "vertretungsplan.png"))
        press(button(app, "Zurück"))

        open_from_drawer(app, "Stundenplan")
        wait_for("the timetable's day tabs",
                 lambda: find(app, name="Montag", role=pyatspi.ROLE_PAGE_TAB), timeout=30)
        photograph(window, os.path.join(args.out, "stundenplan.png"))
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
