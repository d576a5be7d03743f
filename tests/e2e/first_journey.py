#!/usr/bin/env python3
"""First journey through the real app, driven over AT-SPI.

First start -> intro -> login with a demo student -> dashboard shows the
student's name and class, all with the keyboard alone (real key events
through xdotool; AT-SPI only watches); then the drawer and every entry in it,
and back, with the keyboard; restart -> dashboard directly; devserver stopped ->
error box with "Offline-Modus" -> dashboard with the offline mark.
Substitution plan: the JS1 student sees her own subjects with the filter
switch on, the switch shows every entry and filters again; the 10b student
sees the full plan without a switch; offline, the last plan comes from the
cache.
A second Pennalo started beside the first says "Pennalo ist bereits
geöffnet." and signs in on retry once the first has closed.
Accounts: a second demo student is added from the account list (after the
hidden pair "quark"/"QUARK" has opened its video page, which closes itself
at the video's end), switched to, and the first one removed; a restart then
signs in the second one. Timetable: the second student opens it from the
drawer on the day's tab, sees the day's cancellation and room change, and
downloads the PDF, which lands in the downloads directory and is handed to
the desktop's default application (a recorder here). Calendar: the drawer's
"Termine" group opens the events, the holidays and the class tests of the
demo student.
Settings: the drawer's "Einstellungen" shows the background check ticked;
unticking it survives a restart, ticking it again restores it. Background:
with the app closed, a change of the student's plan on the devserver and one
run of pennalo_background (what the timer's service runs) post one
notification on the session bus when the app had cached the plan.
Clicking that notification: the action it carries ("open-route" with
"/vertretungsplan"), sent over D-Bus as the desktop sends it, opens the
substitution plan — right after a start (it waits for the dashboard) and
again on the dashboard.

Runs the bundle's pennalo-devserver on the ports the build pins (loopback
only) and the launcher in an isolated HOME. Needs an X display and a D-Bus
session bus (scripts/test.sh provides both).
"""
import datetime
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request

import pyatspi

from e2e_report import Failure, parse_options, run_and_report

STUDENT = "lena.berger"
STUDENT_NAME_PART = "Lena"
STUDENT_CLASS = "Klasse JS1"
PASSWORD = "pennalo-demo"
SIBLING = "tim.kaiser"
SIBLING_NAME_PART = "Tim"
SIBLING_CLASS = "Klasse 10b"
# The devserver on the port the demo build pins.
DEVSERVER = "https://127.0.0.1:47443"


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
        self.proc = None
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
        try:
            self.server = subprocess.Popen(
                [os.path.join(self.bundle, "pennalo-devserver"), "--state-dir", state],
                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError as error:
            raise Failure("the devserver did not start: %s" % error)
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


def expect_dashboard(app, name_part=STUDENT_NAME_PART, class_name=STUDENT_CLASS, keys=None):
    wait_for("the student's name on the dashboard",
             lambda: find(app, contains=name_part, role=pyatspi.ROLE_LABEL), timeout=40)
    wait_for("the student's class on the dashboard",
             lambda: find(app, contains=class_name), timeout=10)
    close_server_message(app, keys)


def close_server_message(app, keys=None, timeout=3.0):
    """The demo student's account carries a server message, which the
    dashboard shows once per opening; closes it (with Return when `keys` is
    given: the dialog has the focus on its "Ok")."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            shown = find(app, contains="Servernachricht")
        except Exception:
            shown = None
        if shown:
            break
        time.sleep(0.25)
    else:
        return
    ok = wait_for("the message's Ok", lambda: find(app, name="Ok", role=pyatspi.ROLE_PUSH_BUTTON))
    if keys is not None:
        wait_for("the focus on Ok", lambda: focused_name(app) == "Ok", timeout=10)
        keys.key("Return")
    else:
        press(ok)
    wait_for("the server message closed", lambda: not find(app, contains="Servernachricht"),
             timeout=10)


def button(app, name, timeout=20):
    return wait_for("the button " + name,
                    lambda: find(app, name=name, role=pyatspi.ROLE_PUSH_BUTTON), timeout=timeout)


def sign_in(app, username, name_part, class_name):
    """From the intro, signs `username` in through AT-SPI actions (no keys),
    up to the dashboard."""
    press(button(app, "Login", timeout=40))  # the intro's
    type_into(wait_for("the user name field", lambda: find(app, name="Username")), username)
    type_into(find(app, name="Passwort"), PASSWORD)
    for box in ("Datenschutzerklärung", "Nutzungsbedingungen"):
        press(wait_for("the box " + box, lambda: find(
            app, name="Ich akzeptiere die " + box, role=pyatspi.ROLE_CHECK_BOX)))
    press(button(app, "Login"))  # the login page's
    expect_dashboard(app, name_part, class_name)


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


def vertretungsplan(app, year_group, shot=None):
    """Opens the substitution plan from the drawer and checks what the
    account's class decides: a year group gets the filter switch (on) and
    sees no other course ("| BIO |" is a course the JS1 student does not
    take) until the switch shows every entry; a class like 10b sees the full
    plan and no switch. Returns to the dashboard with the drawer closed."""
    wait_for("the substitution card", lambda: find(app, name="Dein Vertretungsplan")
             or find(app, name="Dein morgiger Vertretungsplan"), timeout=20)
    press(button(app, "Menü öffnen"))
    press(button(app, "Vertretungsplan"))
    wait_for("the plan's as-of strip", lambda: find(app, contains="Stand: "), timeout=30)
    wait_for("the disclaimer", lambda: find(app, contains="Daten ohne Gewähr"), timeout=10)
    wait_for("an entry line", lambda: find(app, contains=". Stunde |"), timeout=10)

    def switch():
        return find(app, name="Fächerfilter", role=pyatspi.ROLE_TOGGLE_BUTTON)

    def checked(node):
        return node.getState().contains(pyatspi.STATE_CHECKED)

    if year_group:
        node = wait_for("the filter switch", switch, timeout=10)
        if not checked(node):
            raise Failure("the filter is off after the sign-in of a year group")
        if find(app, contains="| BIO |"):
            raise Failure("the filtered plan shows a course the student does not take")
        time.sleep(0.5)
        screenshot(shot or "9-vertretungsplan-filtered")
        press(node)
        wait_for("the switch off", lambda: switch() and not checked(switch()), timeout=10)
        wait_for("the other courses", lambda: find(app, contains="| BIO |"), timeout=10)
        time.sleep(0.5)
        screenshot("10-vertretungsplan-all")
        press(switch())
        wait_for("the switch on again", lambda: switch() and checked(switch()), timeout=10)
        wait_for("the other courses filtered again", lambda: not find(app, contains="| BIO |"),
                 timeout=10)
    else:
        time.sleep(1)
        if switch():
            raise Failure("a class that is no year group is offered the filter switch")
        screenshot(shot or "11-vertretungsplan-10b")
    press(button(app, "Zurück"))
    # Opening a route leaves the drawer open; close it again.
    press(button(app, "Menü schließen", timeout=10))
    button(app, "Menü öffnen", timeout=10)


def vertretungsplan_js1(session):
    app = session.start_app()
    expect_dashboard(app)
    vertretungsplan(app, year_group=True)


def vertretungsplan_10b(session):
    app = session.start_app()
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)
    vertretungsplan(app, year_group=False)
WEEKDAYS = ["Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag"]


def berlin_now():
    """The local time of the app and the devserver (the session's TZ)."""
    os.environ["TZ"] = "Europe/Berlin"
    time.tzset()
    return datetime.datetime.now()


def first_tab(now):
    """The tab the timetable opens first: today, from 17:00 the next school
    day, Monday at the weekend."""
    if now.weekday() >= 5:
        return 0
    return (now.weekday() + 1) % 5 if now.hour >= 17 else now.weekday()


def install_pdf_recorder(session):
    """Makes a recorder the desktop's default application for PDFs in the
    session's XDG directories; it logs the argument it is started with."""
    log = os.path.join(session.home, "opened.txt")
    recorder = os.path.join(session.home, "pdf-recorder.sh")
    with open(recorder, "w") as f:
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n")
    os.chmod(recorder, 0o755)
    apps = os.path.join(session.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "pennalo-pdf-recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=PDF-Recorder\nExec=" + recorder +
                " %u\nMimeType=application/pdf;\nNoDisplay=true\n")
    with open(os.path.join(session.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\napplication/pdf=pennalo-pdf-recorder.desktop\n")
    return log


def checked_tab(app):
    for node in walk(app):
        try:
            if (showing(node) and node.getRole() == pyatspi.ROLE_PAGE_TAB
                    and node.getState().contains(pyatspi.STATE_CHECKED)):
                return node.name
        except Exception:
            continue
    return None


def timetable(session):
    log = install_pdf_recorder(session)
    now = berlin_now()
    app = session.start_app()
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)
    press(button(app, "Menü öffnen"))
    press(button(app, "Stundenplan"))
    expected = WEEKDAYS[first_tab(berlin_now())]
    wait_for("the timetable on " + expected, lambda: checked_tab(app) == expected, timeout=30)
    time.sleep(0.5)
    screenshot("9-timetable")
    # The plan's first day is today, or Monday at the weekend; the devserver
    # puts a cancellation and a room change on it.
    plan_day = WEEKDAYS[now.weekday()] if now.weekday() < 5 else WEEKDAYS[0]
    if plan_day != expected:
        press(wait_for("the tab " + plan_day,
                       lambda: find(app, name=plan_day, role=pyatspi.ROLE_PAGE_TAB)))
        wait_for("the tab " + plan_day + " shown", lambda: checked_tab(app) == plan_day)
    wait_for("a cancelled lesson", lambda: find(app, contains=", ENTFALL"), timeout=10)
    wait_for("a room change", lambda: find(app, contains="Raumänderung nach "), timeout=10)
    time.sleep(0.5)
    screenshot("10-timetable-changes")

    press(button(app, "Stundenplan als PDF"))
    press(button(app, "Lightmode"))
    wait_for("the snack bar", lambda: find(app, contains="Download erfolgreich!"), timeout=30)
    pdf = os.path.join(session.home, "Downloads", "Stundenplan von Tim Kaiser.pdf")
    wait_for("the PDF in the downloads directory", lambda: os.path.isfile(pdf), timeout=10)
    with open(pdf, "rb") as f:
        if f.read(5) != b"%PDF-":
            raise Failure("the downloaded timetable is not a PDF")
    entries = [e for e in os.listdir(os.path.dirname(pdf)) if not e.startswith(".")]
    if entries != [os.path.basename(pdf)]:
        raise Failure("unexpected files in the downloads directory: " + repr(entries))
    wait_for("the PDF handed to the default application", lambda: os.path.isfile(log)
             and any(line.strip().endswith("Stundenplan%20von%20Tim%20Kaiser.pdf")
                     or line.strip().endswith("Stundenplan von Tim Kaiser.pdf")
                     for line in open(log)), timeout=20)
    screenshot("11-timetable-pdf")


def moodle_course(session):
    """Moodle from the drawer: the course grid, a course page opened signed
    in, and one of its files downloaded into the downloads folder."""
    log = install_pdf_recorder(session)
    app = session.start_app()
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)
    press(button(app, "Menü öffnen"))
    press(wait_for("the entry Moodle", lambda: drawer_entry(app, "Moodle")))
    course = wait_for("the course Mathematik 10b", lambda: find(
        app, name="Mathematik 10b", role=pyatspi.ROLE_PUSH_BUTTON), timeout=30)
    time.sleep(0.5)
    screenshot("12-moodle-courses")
    press(course)
    link = wait_for("the course page's file link", lambda: find(
        app, name="Arbeitsblatt_M-10b.pdf", role=pyatspi.ROLE_LINK), timeout=60)
    wait_for("the signed-in course page", lambda: find(app, contains="Tim Kaiser"), timeout=30)
    time.sleep(1.0)  # the loading card fades out
    screenshot("13-moodle-course")
    press(link)
    press(button(app, "Downloaden"))
    wait_for("the snack bar", lambda: find(app, contains="Download erfolgreich!"), timeout=30)
    sheet = os.path.join(session.home, "Downloads", "Pennalo", "Arbeitsblatt_M-10b.pdf")
    wait_for("the file in the downloads folder", lambda: os.path.isfile(sheet), timeout=10)
    wait_for("the file handed to the default application", lambda: os.path.isfile(log)
             and any("Arbeitsblatt_M-10b.pdf" in line for line in open(log)), timeout=20)
    screenshot("14-moodle-download")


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
def check_box(app, name, checked, timeout=20):
    return wait_for("the check box " + name + (" ticked" if checked else " unticked"),
                    lambda: next((n for n in walk(app) if showing(n)
                                  and n.getRole() == pyatspi.ROLE_CHECK_BOX and n.name == name
                                  and n.getState().contains(pyatspi.STATE_CHECKED) == checked),
                                 None), timeout=timeout)


def open_settings(app):
    press(button(app, "Menü öffnen"))
    press(button(app, "Einstellungen"))


def settings_sibling(session):
    """The background check switch of the signed-in student, kept across a restart."""
    name = "Vertretungsplanprüfung im Hintergrund"
    app = session.start_app()
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)
    open_settings(app)
    press(check_box(app, name, True))
    check_box(app, name, False)
    time.sleep(0.5)
    screenshot("9-settings")
    session.stop_app()

    app = session.start_app()
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)
    open_settings(app)
    press(check_box(app, name, False))
    check_box(app, name, True)


def notification_calls():
    import dbus
    mock = dbus.SessionBus().get_object("org.freedesktop.Notifications",
                                        "/org/freedesktop/Notifications")
    calls = mock.GetMethodCalls("Notify", dbus_interface="org.freedesktop.DBus.Mock")
    return [str(args[3]) for _, args in calls]


def background_check(session):
    """One wake-up of the runner after the plan changed on the devserver."""
    daemon = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template",
                               "notification_daemon"], env=session.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("the notification daemon", lambda: notification_calls() == [], timeout=20)
        change = {"username": SIBLING, "add": {"tag": 1, "stunde": "7", "fach": "M",
                                               "raum": "A 007", "entfall": False,
                                               "text": "Zusätzliche Vertretung"}}
        context = ssl.create_default_context(
            cafile=os.path.join(session.bundle, "data", "devserver", "ca.pem"))
        request = urllib.request.Request(DEVSERVER + "/__admin/vertretungsplan",
                                         data=json.dumps(change).encode(), method="POST")
        urllib.request.urlopen(request, context=context, timeout=10).read()
        cached = os.path.exists(os.path.join(session.env["XDG_DATA_HOME"], "pennalo",
                                             "vertretungsplan.kist"))
        run = subprocess.run([os.path.join(session.bundle, "pennalo_background"),
                              "com.quendrel.wachtolo"], env=session.env, timeout=60)
        if run.returncode != 0:
            raise Failure("pennalo_background answered false (exit %d)" % run.returncode)
        expected = ["Vertretungsplanänderung!"] if cached else []
        wait_for("the notifications " + repr(expected),
                 lambda: notification_calls() == expected, timeout=10)
    finally:
        daemon.terminate()
        daemon.wait(10)


APP_ID = "com.quendrel.pennalo"


def app_name_owned():
    import dbus
    return bool(dbus.SessionBus().name_has_owner(APP_ID))


def activate_route(route):
    """What the desktop does when the notification is clicked."""
    import dbus
    app = dbus.SessionBus().get_object(APP_ID, "/" + APP_ID.replace(".", "/"))
    app.ActivateAction("open-route", [dbus.String(route)], dbus.Dictionary({}, signature="sv"),
                       dbus_interface="org.freedesktop.Application")


def notification_click(session):
    app = session.start_app()
    wait_for("the app's name on the session bus", app_name_owned, timeout=30)
    activate_route("/vertretungsplan")
    wait_for("the plan's as-of strip", lambda: find(app, contains="Stand: "), timeout=40)
    close_server_message(app)
    time.sleep(0.5)
    screenshot("13-vertretungsplan-from-notification")
    press(button(app, "Zurück"))
    wait_for("the dashboard", lambda: find(app, name="Menü öffnen"), timeout=10)
    wait_for("the plan closed", lambda: not find(app, contains="Stand: "), timeout=10)
    activate_route("/vertretungsplan")
    wait_for("the plan again", lambda: find(app, contains="Stand: "), timeout=20)


def sibling_start(session):
    app = session.start_app()
    expect_dashboard(app, SIBLING_NAME_PART, SIBLING_CLASS)


class Keyboard:
    """Real key presses (XTest, through xdotool) into the app's window."""

    def __init__(self, pid):
        self.window = wait_for("the app's window", lambda: self._window(pid), timeout=20)

    @staticmethod
    def _window(pid):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True).stdout.split()
        return found[-1] if found else None

    def _focus_window(self):
        subprocess.check_call(["xdotool", "windowfocus", "--sync", self.window])

    def key(self, *keys):
        self._focus_window()
        subprocess.check_call(["xdotool", "key", "--clearmodifiers", "--delay", "60", *keys])

    def type(self, text):
        self._focus_window()
        subprocess.check_call(["xdotool", "type", "--clearmodifiers", "--delay", "40", text])


def focused(app):
    for node in walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED) and showing(node):
                return node
        except Exception:
            continue
    return None


def focused_name(app):
    node = focused(app)
    return node.name if node is not None else None


def tab_to(keys, app, name, role=None, description=None, presses=60):
    """Presses Tab until the control `name` has the focus."""
    def matches():
        node = focused(app)
        if node is None or node.name != name:
            return False
        if role is not None and node.getRole() != role:
            return False
        return description is None or node.description == description
    for _ in range(presses):
        if matches():
            return
        keys.key("Tab")
        time.sleep(0.05)
        if matches():
            return
    raise Failure("Tab never reached " + name + " (the focus is on " + str(focused_name(app)) + ")")


def first_start(session):
    """Signs a student in with the keyboard alone."""
    app = session.start_app()
    keys = Keyboard(session.proc.pid)
    wait_for("the intro's Login button",
             lambda: find(app, name="Login", role=pyatspi.ROLE_PUSH_BUTTON), timeout=40)
    screenshot("1-intro")
    tab_to(keys, app, "Login", pyatspi.ROLE_PUSH_BUTTON)
    keys.key("Return")
    # The login page takes the focus at its first control, the user name.
    wait_for("the focus on the user name field", lambda: focused_name(app) == "Username")
    keys.type(STUDENT)
    keys.key("Tab")
    wait_for("the focus on the password field", lambda: focused_name(app) == "Passwort")
    keys.type(PASSWORD)
    for box in ("Datenschutzerklärung", "Nutzungsbedingungen"):
        tab_to(keys, app, "Ich akzeptiere die " + box, pyatspi.ROLE_CHECK_BOX)
        keys.key("space")
        wait_for("the ticked box " + box, lambda: focused(app).getState().contains(
            pyatspi.STATE_CHECKED))
    # Back to the password field: Enter there sends the form.
    for _ in range(8):
        if focused_name(app) == "Passwort":
            break
        keys.key("shift+Tab")
    if focused_name(app) != "Passwort":
        raise Failure("Shift+Tab did not lead back to the password field")
    screenshot("2-login-filled")
    keys.key("Return")
    expect_dashboard(app, keys=keys)
    expect_unmapped(session.proc.pid, LOADED_ON_FIRST_USE)
    time.sleep(1)
    screenshot("3-dashboard")
    drawer_with_keyboard(app, keys)


# Libraries of services the app loads on first use (browser, device calendar,
# video, stack symbols): a sign-in up to the dashboard maps none of them.
LOADED_ON_FIRST_USE = ["libwebkit2gtk-4.1", "libecal-2.0", "libedataserver-1.2", "libical",
                       "libgstreamer-1.0", "/libdw", "libpennalo_web_view.so",
                       "libpennalo_calendar.so", "libpennalo_video.so", "libpennalo_symbols.so"]


def expect_unmapped(pid, libraries):
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    mapped = [name for name in libraries if name in maps]
    if mapped:
        raise Failure("mapped before their first use: " + ", ".join(mapped))


# The drawer's entries in reading order (the web pages of "KoGy" are left out:
# they would start the system's browser).
DRAWER_ENTRIES = ["Termine", "Ferien", "Klassenarbeiten", "Moodle", "Aufgis", "Vertretungsplan",
                  "Stundenplan", "Account", "Über", "Einstellungen", "Entwicklungsstand"]


def drawer_with_keyboard(app, keys):
    """Opens the drawer and every entry in it, and goes back, by keyboard."""
    tab_to(keys, app, "Menü öffnen", pyatspi.ROLE_PUSH_BUTTON)
    keys.key("Return")
    group = wait_for("the drawer", lambda: find(app, name="Termine", role=pyatspi.ROLE_PUSH_BUTTON))
    screenshot("3b-drawer-keyboard")
    tab_to(keys, app, "Termine", pyatspi.ROLE_PUSH_BUTTON, description="Aufklappen")
    keys.key("Return")
    wait_for("the Termine group open", lambda: group.description == "Zuklappen" or
             find(app, name="Ferien", role=pyatspi.ROLE_PUSH_BUTTON))
    for index, entry in enumerate(DRAWER_ENTRIES):
        if entry == "Termine":
            # The entry follows its group's title of the same name.
            wait_for("the group title focused", lambda: focused_name(app) == "Termine")
            keys.key("Tab")
            wait_for("the Termine entry", lambda: focused_name(app) == "Termine" and
                     focused(app).description != "Zuklappen")
        else:
            tab_to(keys, app, entry, pyatspi.ROLE_PUSH_BUTTON)
        keys.key("Return")
        # Either the entry's screen covers the dashboard, or the
        # work-in-progress dialog takes the focus.
        outcome = wait_for("the screen or the dialog of " + entry, lambda: (
            "dialog" if find(app, name="\U0001F44D", role=pyatspi.ROLE_PUSH_BUTTON) else
            "page" if not find(app, name="Menü schließen") and
            not find(app, name="Entwicklungsstand", role=pyatspi.ROLE_PUSH_BUTTON)
            else None), timeout=15)
        if outcome == "dialog":
            wait_for("the dialog's button focused", lambda: focused_name(app) == "\U0001F44D")
            if index == 4:
                screenshot("3c-work-in-progress-keyboard")
            keys.key("Return")
        else:
            time.sleep(0.4)
            if entry == "Account":
                screenshot("3d-account-keyboard")
            keys.key("Escape")
        # Back on the dashboard, the entry has the focus again.
        wait_for("the focus back on " + entry, lambda: focused_name(app) == entry, timeout=15)


def about_and_shortcuts(session):
    """"Über" from the drawer: the version history with its typing line, the
    contact page and the legal links; then the app's shortcuts: F10 and
    Ctrl+M open and close the drawer, Ctrl+? shows the shortcuts window in
    German, Escape closes it, Ctrl+Q ends the app."""
    app = session.start_app()
    keys = Keyboard(session.proc.pid)
    expect_dashboard(app)
    press(button(app, "Menü öffnen"))
    press(wait_for("the entry Über", lambda: drawer_entry(app, "Über")))
    wait_for("the version line", lambda: find(app, name="Version 4.0.8"))
    wait_for("the newest version card", lambda: find(app, contains="Pennalo 4.0.0",
                                                     role=pyatspi.ROLE_SECTION))
    # The typing line of the newest card reads its platforms as one name.
    wait_for("the typing platforms", lambda: find(app, name="Android, iOS, Web"))
    time.sleep(0.6)
    screenshot("13-ueber")
    press(wait_for("the tab Kontakt", lambda: find(app, name="Kontakt", role=pyatspi.ROLE_PAGE_TAB)))
    wait_for("the contact e-mail address", lambda: find(app, contains="@"))
    wait_for("the contact picture", lambda: find(app, contains="Bild von"))
    time.sleep(0.5)
    screenshot("13b-ueber-kontakt")
    press(wait_for("the tab Rechtliches",
                   lambda: find(app, name="Rechtliches", role=pyatspi.ROLE_PAGE_TAB)))
    button(app, "Datenschutzerklärung")
    button(app, "Nutzungsbedingungen")
    keys.key("Escape")
    wait_for("the dashboard again", lambda: find(app, name="Menü schließen") or
             find(app, name="Menü öffnen"))
    # F10 toggles the drawer in the narrow window.
    if find(app, name="Menü schließen"):
        keys.key("F10")
        wait_for("the drawer closed by F10", lambda: find(app, name="Menü öffnen"), timeout=10)
    keys.key("F10")
    wait_for("the drawer opened by F10", lambda: find(app, name="Menü schließen"), timeout=10)
    keys.key("ctrl+m")
    wait_for("the drawer closed by Ctrl+M", lambda: find(app, name="Menü öffnen"), timeout=10)

    keys.key("ctrl+question")
    window = wait_for("the shortcuts window", lambda: next(
        (w for w in app if w is not None and w.name == "Tastenkürzel" and showing(w)), None),
        timeout=15)
    for title in ("Aktualisieren", "Zurück", "Menü öffnen oder schließen", "Vorheriger Tag",
                  "Nächster Tag", "Pennalo beenden", "Tastenkürzel anzeigen"):
        wait_for("the shortcut " + title, lambda: any(
            (n.name == title or title in label_text(n)) for n in walk(window)), timeout=10)
    time.sleep(0.5)
    screenshot("14-shortcuts")
    # Escape in the shortcuts window itself.
    shortcuts = wait_for("the shortcuts window on X", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(session.proc.pid), "--name",
         "Tastenkürzel"], capture_output=True, text=True).stdout.split(), timeout=10)[-1]
    subprocess.check_call(["xdotool", "windowfocus", "--sync", shortcuts])
    subprocess.check_call(["xdotool", "key", "--clearmodifiers", "Escape"])
    wait_for("the shortcuts window closed", lambda: not any(
        w is not None and w.name == "Tastenkürzel" and showing(w) for w in app), timeout=10)
    # Ctrl+Q ends the app as its window's close button does.
    keys.key("ctrl+q")
    wait_for("the app ending on Ctrl+Q", lambda: session.proc.poll() is not None, timeout=20)
    if session.proc.returncode != 0:
        raise Failure("the app ended with %s on Ctrl+Q" % session.proc.returncode)


def returning_start(session):
    app = session.start_app()
    expect_dashboard(app)


def core_file_limit(pid):
    """The core-file size limit of a running process, from /proc."""
    with open("/proc/%d/limits" % pid) as limits:
        for line in limits:
            if line.startswith("Max core file size"):
                return line.split()[4]
    return None


def second_instance(session):
    """A second Pennalo on the same data says so at once, and its retry
    signs in once the first has closed. The signed-in app writes no core
    file (its memory holds the token)."""
    app = session.start_app()
    expect_dashboard(app)
    first = session.proc
    if core_file_limit(first.pid) != "0":
        raise Failure("the signed-in app may write a core file")
    second = subprocess.Popen([os.path.join(session.bundle, "pennalo_launcher")], env=session.env)
    try:
        other = wait_for("the second app on the accessibility bus", lambda: find_app(second.pid),
                         timeout=30)
        wait_for("the message of the second instance",
                 lambda: find(other, contains="Pennalo ist bereits geöffnet."), timeout=20)
        retry = button(other, "Erneut versuchen")
        time.sleep(0.5)
        screenshot("9-second-instance")
        session.stop_app()
        press(retry)
        expect_dashboard(other)
    finally:
        if second.poll() is None:
            second.send_signal(signal.SIGTERM)
            try:
                second.wait(10)
            except subprocess.TimeoutExpired:
                second.kill()
                second.wait()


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
    # Offline, the plan is the one the last sign-in stored.
    vertretungsplan(app, year_group=False, shot="12-vertretungsplan-offline")


def main():
    args = parse_options("directory for PNGs of the screens on the way")
    global SCREENSHOT_DIR
    SCREENSHOT_DIR = args.screenshots
    session = Session(args.bundle)
    steps = [
        ("first start, intro, login, dashboard", first_start),
        ("restart goes straight to the dashboard", returning_start),
        ("about screen from the drawer, shortcuts and their window", about_and_shortcuts),
        ("substitution plan of a year group: filtered, with the switch", vertretungsplan_js1),
        ("a second instance says so and signs in once the first has closed", second_instance),
        ("calendar: events, holidays, class tests", calendar_screens),
        ("accounts: add, hidden video, switch, remove", accounts),
        ("restart signs in the remaining account", sibling_start),
        ("substitution plan of class 10b: full, without a switch", vertretungsplan_10b),
        ("timetable: today's tab, changes, PDF", timetable),
        ("moodle: a course page signed in, a file downloaded", moodle_course),
        ("settings: background check switch", settings_sibling),
        ("background check posts a notification", background_check),
        ("a click on the notification opens the substitution plan", notification_click),
    ]

    def run_steps():
        session.start_server()
        for title, step in steps:
            print("step:", title, flush=True)
            step(session)
            session.stop_app()
        session.stop_server()
        print("step: server down, offline mode", flush=True)
        offline_start(session)
        session.stop_app()

    return run_and_report(session, run_steps)


if __name__ == "__main__":
    sys.exit(main())
