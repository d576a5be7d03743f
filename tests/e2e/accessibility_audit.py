#!/usr/bin/env python3
"""Screen-reader audit of every screen reachable on the demo deployment.

Starts the devserver and the real launcher (the first journey's helpers),
signs a demo student in through the intro and the login screen, and stops
at every screen and dialog the drawer leads to, and the ones reachable from
them: the dashboard with its server message and the open drawer, the
calendar screens, Moodle (credentials, courses, the course inspector),
"Aufgis", the substitution plan, the timetable with its PDF dialog, the
account list and the add-account screen, the About screen's three tabs,
the settings and the development status. At each stop every showing
element that takes the keyboard focus or offers an action must have a
name; the test lists every one without and fails.

The embedded browser's web page (the Moodle site's document) is not the
app's own controls and is left out; everything around it is checked.
"""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_journey as fj  # noqa: E402  (the journey's session and AT-SPI helpers)
from e2e_report import Failure, parse_options, run_and_report  # noqa: E402
from first_journey import button, find, press, wait_for  # noqa: E402

ACTIONABLE = ("click", "press", "activate", "toggle", "jump")


def interactive(node):
    """Whether a screen reader user can reach or use the element."""
    try:
        if node.getState().contains(pyatspi.STATE_FOCUSABLE):
            return True
    except Exception:
        return False
    try:
        action = node.queryAction()
    except NotImplementedError:
        return False
    except Exception:
        return False
    return any(action.getName(i) in ACTIONABLE for i in range(action.nActions))


def describe(node):
    parts = []
    while node is not None and len(parts) < 6:
        try:
            parts.append("%s%s" % (node.getRoleName(), "(%s)" % node.name if node.name else ""))
            node = node.parent
        except Exception:
            break
    return " < ".join(parts)


def unnamed(app):
    """Every showing, focusable or clickable element of the app without a
    name (web documents left out)."""
    found = []

    def visit(node, depth):
        if node is None or depth > 60:
            return
        try:
            role = node.getRole()
            if role == pyatspi.ROLE_DOCUMENT_WEB:
                return
            shows = fj.showing(node)
        except Exception:
            return
        if shows and role not in (pyatspi.ROLE_APPLICATION, pyatspi.ROLE_FRAME,
                                  pyatspi.ROLE_WINDOW) and interactive(node):
            if not (node.name or "").strip():
                found.append(describe(node))
        try:
            count = node.childCount
        except Exception:
            return
        for i in range(count):
            try:
                visit(node.getChildAtIndex(i), depth + 1)
            except Exception:
                continue

    visit(app, 0)
    return found


class Audit:
    def __init__(self, app):
        self.app = app
        self.stops = []
        self.problems = []

    def check(self, where):
        time.sleep(0.6)  # page transitions and rebuilds settle
        missing = unnamed(self.app)
        self.stops.append(where)
        print("audit: %-45s %s" % (where, "ok" if not missing else "%d without a name" %
                                   len(missing)), flush=True)
        fj.screenshot("audit-" + where.replace(" ", "-").replace("/", "-"))
        for entry in sorted(set(missing)):
            print("    without a name:", entry, flush=True)
            self.problems.append("%s: %s" % (where, entry))


def back(app):
    press(button(app, "Zurück"))
    wait_for("the dashboard", lambda: find(app, name="Menü schließen") or
             find(app, name="Menü öffnen"), timeout=20)


def open_entry(app, name):
    """Opens the drawer (when closed) and its entry `name`."""
    if find(app, name="Menü öffnen", role=pyatspi.ROLE_PUSH_BUTTON):
        press(button(app, "Menü öffnen"))
    if name in ("Termine", "Ferien", "Klassenarbeiten") and not find(app, name="Ferien"):
        press(button(app, "Termine"))  # the group title opens the group
        wait_for("the Termine group", lambda: find(app, name="Ferien"))
    entry = wait_for("the drawer entry " + name, lambda: fj.drawer_entry(app, name))
    press(entry)


def sign_in(session, audit):
    app = session.app
    login = wait_for("the intro", lambda: find(app, name="Login", role=pyatspi.ROLE_PUSH_BUTTON),
                     timeout=40)
    audit.check("intro")
    press(login)
    username = wait_for("the login screen", lambda: find(app, name="Username"))
    audit.check("login")
    fj.type_into(username, fj.STUDENT)
    fj.type_into(find(app, name="Passwort"), fj.PASSWORD)
    for box in ("Datenschutzerklärung", "Nutzungsbedingungen"):
        press(wait_for("the box " + box, lambda: find(app, name="Ich akzeptiere die " + box)))
    press(button(app, "Login"))
    wait_for("the dashboard", lambda: find(app, contains=fj.STUDENT_NAME_PART,
                                           role=pyatspi.ROLE_LABEL), timeout=40)
    if wait_for_optional(lambda: find(app, contains="Servernachricht")):
        audit.check("dashboard with the server message")
        fj.close_server_message(app)
    audit.check("dashboard")


def wait_for_optional(predicate, timeout=4.0):
    try:
        return wait_for("optional", predicate, timeout=timeout)
    except Failure:
        return None


def walk_routes(session, audit):
    app = session.app
    press(button(app, "Menü öffnen"))
    wait_for("the drawer", lambda: find(app, name="Menü schließen"))
    press(button(app, "Termine"))
    wait_for("the Termine group", lambda: find(app, name="Ferien"))
    audit.check("drawer")

    for entry, ready in (("Termine", "Elternsprechtag"), ("Ferien", "Sommerferien"),
                         ("Klassenarbeiten", "in den Kalender eintragen")):
        open_entry(app, entry)
        wait_for("the screen " + entry, lambda: find(app, contains=ready), timeout=20)
        audit.check(entry)
        back(app)

    # Moodle: the student has no Moodle credentials yet.
    open_entry(app, "Moodle")
    wait_for("the Moodle screen", lambda: find(app, name="Moodle im Browser öffnen"), timeout=20)
    time.sleep(1)
    audit.check("Moodle-Kurse ohne Anmeldedaten")
    back(app)
    if find(app, name="Menü schließen"):
        press(button(app, "Menü schließen"))
    press(button(app, "Meine Kurse öffnen"))
    user = wait_for("the Moodle credentials", lambda: find(app, name="Username"), timeout=20)
    audit.check("Moodle-Anmeldedaten")
    fj.type_into(user, fj.STUDENT)
    fj.type_into(find(app, name="Passwort"), "moodle-demo")
    press(button(app, "Speichern"))
    wait_for("the dashboard after the Moodle sign-in", lambda: find(app, name="Menü öffnen") or
             find(app, name="Menü schließen"), timeout=30)
    open_entry(app, "Moodle")
    wait_for("a Moodle course", lambda: find(app, contains="Mathematik JS1"), timeout=30)
    audit.check("Moodle-Kurse")
    press(button(app, "Moodle im Browser öffnen"))
    wait_for("the course inspector", lambda: find(app, name="Im Browser öffnen"), timeout=30)
    time.sleep(2)
    audit.check("Moodle-Inspektor")
    press(button(app, "Zurück"))
    wait_for("the courses again", lambda: find(app, name="Moodle im Browser öffnen"), timeout=20)
    back(app)

    open_entry(app, "Aufgis")
    ok = wait_for("the work-in-progress dialog", lambda: find(app, name="\U0001F44D",
                                                              role=pyatspi.ROLE_PUSH_BUTTON))
    audit.check("Aufgis")
    press(ok)
    wait_for("the dialog closed", lambda: not find(app, name="\U0001F44D"))

    open_entry(app, "Vertretungsplan")
    wait_for("the plan", lambda: find(app, contains="Stand: "), timeout=30)
    audit.check("Vertretungsplan")
    back(app)

    open_entry(app, "Stundenplan")
    pdf = wait_for("the timetable", lambda: find(app, name="Stundenplan als PDF"), timeout=30)
    audit.check("Stundenplan")
    press(pdf)
    wait_for("the PDF dialog", lambda: find(app, role=pyatspi.ROLE_DIALOG), timeout=20)
    audit.check("Stundenplan-PDF-Dialog")
    # The dialog closes once a PDF is saved (and handed to the recorder).
    press(button(app, "Lightmode"))
    wait_for("the PDF dialog closed", lambda: not find(app, role=pyatspi.ROLE_DIALOG), timeout=30)
    back(app)

    open_entry(app, "Account")
    add = wait_for("the account list", lambda: find(app, name="Account hinzufügen"), timeout=20)
    audit.check("Account")
    press(add)
    wait_for("the add-account screen", lambda: find(app, name="Einloggen"), timeout=20)
    audit.check("Account hinzufügen")
    press(button(app, "Zurück"))
    wait_for("the account list again", lambda: find(app, name="Account hinzufügen"), timeout=20)
    back(app)

    open_entry(app, "Über")
    wait_for("the About screen", lambda: find(app, name="Version 4.0.8"), timeout=20)
    audit.check("Über App")
    for tab in ("Kontakt", "Rechtliches"):
        press(wait_for("the tab " + tab, lambda: find(app, name=tab, role=pyatspi.ROLE_PAGE_TAB)))
        time.sleep(0.5)
        audit.check("Über " + tab)
    back(app)

    open_entry(app, "Einstellungen")
    wait_for("the settings", lambda: find(app, name="Vertretungsplanprüfung im Hintergrund",
                                          role=pyatspi.ROLE_CHECK_BOX), timeout=20)
    audit.check("Einstellungen")
    back(app)

    open_entry(app, "Entwicklungsstand")
    wait_for("the development status", lambda: find(app, name="Kommende Features"), timeout=20)
    audit.check("Entwicklungsstand")
    back(app)


def main():
    args = parse_options("directory for PNGs of every stop")
    fj.SCREENSHOT_DIR = args.screenshots
    session = fj.Session(args.bundle)

    def audit_all():
        session.start_server()
        fj.install_pdf_recorder(session)
        app = session.start_app()
        audit = Audit(app)
        sign_in(session, audit)
        walk_routes(session, audit)
        print("audit: %d stops" % len(audit.stops), flush=True)
        return ["without a name: " + problem for problem in audit.problems]

    return run_and_report(session, audit_all)


if __name__ == "__main__":
    sys.exit(main())
