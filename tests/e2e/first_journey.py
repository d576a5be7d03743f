#!/usr/bin/env python3
"""First journey through the real app, driven over AT-SPI.

First start -> intro -> login with a demo student -> dashboard shows the
student's name and class; restart -> dashboard directly; devserver stopped ->
error box with "Offline-Modus" -> dashboard with the offline mark.
Accounts: a second demo student is added from the account list (after the
hidden pair "quark"/"QUARK" has opened its video page, which closes itself
at the video's end), switched to, and the first one removed; a restart then
signs in the second one. Calendar: the drawer's "Termine" group opens the
events, the holidays and the class tests of the demo student.

Runs the bundle's pennalo-devserver on the ports the build pins (loopback
only) and the launcher in an isolated HOME. Needs an X display and a D-Bus
session bus (scripts/test.sh provides both).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

STUDENT = "lena.berger"
STUDENT_NAME_PART = "Lena"
STUDENT_CLASS = "Klasse JS1"
PASSWORD = "pennalo-demo"
SIBLING = "tim.kaiser"
SIBLING_NAME_PART = "Tim"
SIBLING_CLASS = "Klasse 10b"


class Failure(Exception):
    pass


SCREENSHOT_DIR = None


def screenshot(name):
    """With --screenshots DIR, saves the X display as DIR/NAME.png."""
    if SCREENSHOT_DIR:
        subprocess.call(["import", "-window", "root", os.path.join(SCREENSHOT_DIR, name + ".png")])


def wait_for(what, predicate, timeout=30.0, interval=0.25):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            value = predicate()
        except Exception:  # the tree changes while we look
            value = None
        if value:
            return value
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find(app, name=None, role=None, contains=None):
    for node in walk(app):
        try:
            if not showing(node):
                continue
            if role is not None and node.getRole() != role:
                continue
            text = node.name or ""
            if name is not None and text != name:
                continue
            if contains is not None and contains not in text and contains not in label_text(node):
                continue
            return node
        except Exception:
            continue
    return None


def label_text(node):
    try:
        return node.queryText().getText(0, -1)
    except Exception:
        return ""


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press", "activate", "toggle"):
            action.doAction(i)
            return
    action.doAction(0)


def type_into(node, text):
    node.queryEditableText().setTextContents(text)


class Session:
    def __init__(self, bundle):
        self.bundle = bundle
        self.home = tempfile.mkdtemp(prefix="pennalo-e2e-")
        self.server = None
        self.app = None
        self.env = dict(os.environ)
        for key, sub in (("HOME", ""), ("XDG_DATA_HOME", ".local/share"),
                         ("XDG_CACHE_HOME", ".cache"), ("XDG_CONFIG_HOME", ".config"),
                         ("XDG_STATE_HOME", ".local/state")):
            path = os.path.join(self.home, sub)
            os.makedirs(path, exist_ok=True)
            self.env[key] = path
        self.env["GTK_A11Y"] = "atspi"
        self.env.pop("NO_AT_BRIDGE", None)
        self.env["TZ"] = "Europe/Berlin"

    def start_server(self):
        if subprocess.call([os.path.join(self.bundle, "pennalo-devserver"), "--check-ready"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
            raise Failure("another devserver already answers on the demo port")
        state = os.path.join(self.home, "devserver")
        self.server = subprocess.Popen(
            [os.path.join(self.bundle, "pennalo-devserver"), "--state-dir", state],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the devserver", lambda: subprocess.call(
            [os.path.join(self.bundle, "pennalo-devserver"), "--check-ready"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0, timeout=20)

    def stop_server(self):
        if self.server:
            self.server.terminate()
            self.server.wait(10)
            self.server = None

    def start_app(self):
        self.proc = subprocess.Popen([os.path.join(self.bundle, "pennalo_launcher")], env=self.env)
        self.app = wait_for("the app on the accessibility bus", lambda: find_app(self.proc.pid),
                            timeout=30)
        return self.app

    def stop_app(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None
        self.app = None

    def close(self):
        self.stop_app()
        self.stop_server()
        shutil.rmtree(self.home, ignore_errors=True)


def expect_dashboard(app, name_part=STUDENT_NAME_PART, class_name=STUDENT_CLASS):
    wait_for("the student's name on the dashboard",
             lambda: find(app, contains=name_part, role=pyatspi.ROLE_LABEL), timeout=40)
    wait_for("the student's class on the dashboard",
             lambda: find(app, contains=class_name), timeout=10)


def button(app, name, timeout=20):
    return wait_for("the button " + name,
                    lambda: find(app, name=name, role=pyatspi.ROLE_PUSH_BUTTON), timeout=timeout)


def open_account_list(app):
    press(button(app, "Menü öffnen"))
    press(button(app, "Account"))
    button(app, "Account hinzufügen")


def accounts(session):
    app = session.start_app()
    expect_dashboard(app)
    open_account_list(app)
    if find(app, name="Zu " + STUDENT + " wechseln"):
        raise Failure("the signed-in account offers to switch to itself")
    button(app, STUDENT + " löschen")
    press(button(app, "Account hinzufügen"))

    username = wait_for("the user name field", lambda: find(app, name="Username"))
    password = find(app, name="Passwort")
    type_into(username, "quark")
    type_into(password, "QUARK")
    press(button(app, "Einloggen"))
    wait_for("the hidden video page", lambda: find(app, name="Video"), timeout=10)
    time.sleep(0.5)
    screenshot("6-hidden-video")
    wait_for("the video page closing itself", lambda: not find(app, name="Video"), timeout=30)

    username = wait_for("the user name field again", lambda: find(app, name="Username"))
    type_into(username, SIBLING)
    type_into(find(app, name="Passwort"), PASSWORD)
    press(button(app, "Einloggen"))
    switch = button(app, "Zu " + SIBLING + " wechseln", timeout=30)
    time.sleep(0.5)  # let the page transition finish for the picture
    screenshot("7-accounts")
    press(switch)
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)

    open_account_list(app)
    press(button(app, STUDENT + " löschen"))
    wait_for("the removal dialog", lambda: find(app, name="Account löschen"), timeout=10)
    time.sleep(0.5)
    screenshot("8-remove-dialog")
    press(button(app, "Ja"))
    wait_for(STUDENT + " leaving the list", lambda: not find(app, name=STUDENT + " löschen"))
    button(app, SIBLING + " löschen")


def drawer_entry(app, name):
    """The drawer entry `name` (the last showing button of that name: a group
    title of the same name comes before its entries)."""
    found = [n for n in walk(app) if showing(n) and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
             and n.name == name]
    return found[-1] if found else None


def calendar_screens(session):
    """The three calendar screens from the drawer's "Termine" group, showing
    the devserver's events, holidays with their countdown, and class tests."""
    app = session.start_app()
    expect_dashboard(app)
    press(button(app, "Menü öffnen"))
    press(button(app, "Termine"))  # the group title opens the group

    press(wait_for("the entry Termine", lambda: len(
        [n for n in walk(app) if showing(n) and n.name == "Termine"
         and n.getRole() == pyatspi.ROLE_PUSH_BUTTON]) > 1 and drawer_entry(app, "Termine")))
    wait_for("a public event", lambda: find(app, contains="Elternsprechtag"))
    button(app, "„Elternsprechtag“ in den Kalender eintragen")
    time.sleep(0.5)
    screenshot("9-termine")
    press(button(app, "Zurück"))

    press(wait_for("the entry Ferien", lambda: drawer_entry(app, "Ferien")))
    wait_for("the summer holidays", lambda: find(app, contains="Sommerferien"))
    wait_for("the countdown", lambda: find(app, contains="Noch "))
    wait_for("a start line", lambda: find(app, contains="Start: "))
    button(app, "Alle Ferien in den Kalender eintragen")
    time.sleep(0.5)
    screenshot("10-ferien")
    press(button(app, "Zurück"))

    press(wait_for("the entry Klassenarbeiten", lambda: drawer_entry(app, "Klassenarbeiten")))
    wait_for("a class test", lambda: find(app, contains="in den Kalender eintragen",
                                          role=pyatspi.ROLE_PUSH_BUTTON))
    button(app, "Alle Klassenarbeiten in den Kalender eintragen")
    if find(app, contains="Elternsprechtag"):
        raise Failure("the class-test list shows a public event")
    time.sleep(0.5)
    screenshot("11-klassenarbeiten")
    press(button(app, "Zurück"))
    wait_for("the dashboard again", lambda: find(app, name="Menü öffnen") or
             find(app, name="Menü schließen"))


def sibling_start(session):
    app = session.start_app()
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)


def first_start(session):
    app = session.start_app()
    login = wait_for("the intro's Login button",
                     lambda: find(app, name="Login", role=pyatspi.ROLE_PUSH_BUTTON), timeout=40)
    screenshot("1-intro")
    press(login)
    username = wait_for("the user name field", lambda: find(app, name="Username"))
    password = find(app, name="Passwort")
    type_into(username, STUDENT)
    type_into(password, PASSWORD)
    for box in ("Datenschutzerklärung", "Nutzungsbedingungen"):
        check = wait_for("the check box " + box,
                         lambda: find(app, role=pyatspi.ROLE_CHECK_BOX, contains=box))
        press(check)
    submit = wait_for("an enabled Login button", lambda: next(
        (n for n in walk(app) if showing(n) and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
         and n.name == "Login" and n.getState().contains(pyatspi.STATE_SENSITIVE)), None))
    screenshot("2-login-filled")
    press(submit)
    expect_dashboard(app)
    time.sleep(1)
    screenshot("3-dashboard")


def returning_start(session):
    app = session.start_app()
    expect_dashboard(app)


def offline_start(session):
    app = session.start_app()
    offline = wait_for("the Offline-Modus button",
                       lambda: find(app, contains="Offline-Modus", role=pyatspi.ROLE_PUSH_BUTTON),
                       timeout=60)
    screenshot("4-offline-error")
    press(offline)
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)
    wait_for("the offline mark", lambda: find(app, name="Offline"), timeout=10)
    time.sleep(1)
    screenshot("5-offline-dashboard")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--screenshots", help="directory for PNGs of the screens on the way")
    args = parser.parse_args()
    global SCREENSHOT_DIR
    SCREENSHOT_DIR = args.screenshots
    session = Session(args.bundle)
    steps = [
        ("first start, intro, login, dashboard", first_start),
        ("restart goes straight to the dashboard", returning_start),
        ("calendar: events, holidays, class tests", calendar_screens),
        ("accounts: add, hidden video, switch, remove", accounts),
        ("restart signs in the remaining account", sibling_start),
    ]
    try:
        session.start_server()
        for title, step in steps:
            print("step:", title, flush=True)
            step(session)
            session.stop_app()
        session.stop_server()
        print("step: server down, offline mode", flush=True)
        offline_start(session)
        session.stop_app()
        print("1 passed, 0 failed")
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        print("0 passed, 1 failed")
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
