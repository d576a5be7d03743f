#!/usr/bin/env python3
"""The installed app: `cmake --install` into a temporary prefix, moved
elsewhere afterwards (nothing may point back at the prefix it was installed
to, nor at the build tree) — or, with --deb, the package `cpack -G DEB`
makes, whose dependencies name the libraries the app links, unpacked into a
temporary folder (its usr/ is the prefix) — then

- the layout: bin/pennalo, the private folder lib/pennalo with the launcher,
  the background runner and the libraries (whose search paths stay inside
  the folder), the assets, the desktop entry, the AppStream metainfo and the
  icon in every size;
- desktop-file-validate and appstreamcli validate (without the network)
  accept the desktop entry and the metainfo;
- the command line of the desktop entry, found in PATH, starts the app with
  the build and source trees hidden (a private mount namespace puts empty
  folders over them, where unshare is allowed): it reaches the start screen
  (the intro with its "Login" button) and shows the intro's picture, which
  comes from the installed assets; no error was reported on the way;
- against the bundle's devserver, a demo student signs in: the app writes
  its user desktop entry, which starts the installed launcher; once the
  installed entry is in XDG_DATA_DIRS (as with the .deb), a restart to the
  dashboard writes none, so the installed entry and its icon stay in sight;
- the installed background runner starts (it answers a call without a task
  with its usage).

Needs an X display and a D-Bus session bus (scripts/test.sh provides both);
uses the devserver's fixed loopback ports.
"""
import argparse
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import first_journey as journey  # noqa: E402  (shared AT-SPI helpers)
from first_journey import Failure, find, find_app, wait_for  # noqa: E402

import pyatspi  # noqa: E402
from gi.repository import Gio  # noqa: E402

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]


def run(argv, **kwargs):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            **kwargs)
    return result.returncode, result.stdout


def check(condition, message):
    if not condition:
        raise Failure(message)


def install(build, prefix):
    staging = prefix + ".staging"
    code, out = run(["cmake", "--install", build, "--prefix", staging])
    check(code == 0, "cmake --install failed:\n" + out)
    shutil.move(staging, prefix)


# Libraries the app links, which the package must depend on.
DEB_DEPENDS = ["libgtk-3-0", "libgtkmm-3.0-1v5", "libsoup-3.0-0", "libwebkit2gtk-4.1-0",
               "libecal-2.0-2", "libicu72", "libssl3", "glib-networking"]


def unpack_deb(build, workdir):
    code, out = run(["cpack", "-G", "DEB", "-B", os.path.join(workdir, "cpack"), "--config",
                     os.path.join(build, "CPackConfig.cmake")])
    check(code == 0, "cpack failed:\n" + out)
    debs = glob.glob(os.path.join(workdir, "cpack", "pennalo_*.deb"))
    check(len(debs) == 1, "cpack made %r" % debs)
    code, depends = run(["dpkg-deb", "--field", debs[0], "Depends"])
    check(code == 0, "dpkg-deb cannot read the package")
    names = [d.split("(")[0].strip() for d in depends.replace("|", ",").split(",")]
    for needed in DEB_DEPENDS:
        check(needed in names, "the package does not depend on " + needed + ": " + depends)
    root = os.path.join(workdir, "root")
    code, out = run(["dpkg-deb", "--extract", debs[0], root])
    check(code == 0, "dpkg-deb cannot unpack the package:\n" + out)
    return os.path.join(root, "usr")


def elf_files(prefix):
    for path in glob.glob(os.path.join(prefix, "lib", "pennalo", "*")):
        with open(path, "rb") as f:
            if f.read(4) == b"\x7fELF":
                yield path


def search_paths(path):
    code, out = run(["readelf", "-d", path])
    check(code == 0, "readelf failed on " + path)
    paths = []
    for line in out.splitlines():
        if "(RPATH)" in line or "(RUNPATH)" in line:
            paths += line.split("[", 1)[1].rstrip("]").split(":")
    return paths


def check_layout(prefix, application_id):
    private = os.path.join(prefix, "lib", "pennalo")
    launcher = os.path.join(prefix, "bin", "pennalo")
    check(os.path.islink(launcher) and not os.path.isabs(os.readlink(launcher)),
          "bin/pennalo is not a relative link")
    check(os.path.realpath(launcher) == os.path.join(private, "pennalo_launcher"),
          "bin/pennalo does not lead to the launcher")
    for name in ["pennalo_launcher", "pennalo_background", "libpennalo_engine.so",
                 "libpennalo_app.so", "libpennalo_web_view.so", "libpennalo_calendar.so",
                 "libpennalo_video.so", "libpennalo_symbols.so", "libfile_saver_plugin.so",
                 "libcrash_reporting_plugin.so", "liburl_launcher_plugin.so"]:
        check(os.path.isfile(os.path.join(private, name)), "missing lib/pennalo/" + name)
    for name in ["pennalo_launcher", "pennalo_background"]:
        check(os.access(os.path.join(private, name), os.X_OK), name + " is not executable")
    assets = os.path.join(prefix, "share", "pennalo", "assets")
    for name in ["images/PennaloMockup2.png", "animations/pennaloanimation",
                 "fonts/Inter-Regular.otf", "fonts/Manrope-SemiBold.ttf"]:
        check(os.path.isfile(os.path.join(assets, name)), "missing asset " + name)
    for path in elf_files(prefix):
        for entry in search_paths(path):
            check(entry in ("$ORIGIN", "$ORIGIN/lib"),
                  os.path.basename(path) + " searches libraries in " + repr(entry))
    share = os.path.join(prefix, "share")
    icons = [os.path.join(share, "icons", "hicolor", "scalable", "apps", application_id + ".svg")]
    icons += [os.path.join(share, "icons", "hicolor", "%dx%d" % (s, s), "apps",
                           application_id + ".png") for s in ICON_SIZES]
    for icon in icons:
        check(os.path.isfile(icon), "missing icon " + os.path.relpath(icon, prefix))
    for size in ICON_SIZES:
        code, out = run(["identify", "-format", "%wx%h", os.path.join(
            share, "icons", "hicolor", "%dx%d" % (size, size), "apps", application_id + ".png")])
        check(code == 0 and out.strip() == "%dx%d" % (size, size),
              "the %d-pixel icon measures %s" % (size, out.strip()))


def validate(prefix, application_id):
    desktop = os.path.join(prefix, "share", "applications", application_id + ".desktop")
    metainfo = os.path.join(prefix, "share", "metainfo", application_id + ".metainfo.xml")
    for argv in (["desktop-file-validate", desktop],
                 ["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                 ["appstreamcli", "validate-tree", "--no-net", prefix]):
        code, out = run(argv)
        check(code == 0, " ".join(argv[:2]) + " rejects the installed files:\n" + out)
        print(" ".join(argv[:2]) + ": ok", flush=True)
    # GIO takes an entry whose program is not in PATH for a broken one.
    os.environ["PATH"] = os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", "")
    try:
        entry = Gio.DesktopAppInfo.new_from_filename(desktop)
    except TypeError:
        entry = None
    check(entry is not None, "GIO takes the desktop entry for a broken one")
    check(entry.get_name() == "Pennalo", "the entry's name is " + repr(entry.get_name()))
    check(entry.get_categories() == "Education;",
          "the entry's categories are " + repr(entry.get_categories()))
    return entry


def hiding_trees(trees):
    """A command prefix that runs the command in a private mount namespace
    with empty folders over `trees`; empty when unshare is not allowed."""
    if run(["unshare", "--mount", "true"])[0] != 0:
        print("note: unshare not allowed, the build tree stays visible", flush=True)
        return []
    mounts = " && ".join('mount -t tmpfs pennalo-hidden "$%d"' % (i + 1)
                         for i in range(len(trees)))
    return ["unshare", "--mount", "sh", "-c", mounts + ' && shift %d && exec "$@"' % len(trees),
            "sh"] + trees


def trees_to_hide(build, source):
    """The build and source trees, innermost first (a tree inside another is
    hidden before its parent covers it)."""
    trees = sorted({os.path.realpath(build), os.path.realpath(source)}, key=len, reverse=True)
    return [t for t in trees if os.path.isdir(t)]


def start_from_entry(session, entry, prefix, hide):
    argv = shlex.split(entry.get_commandline())
    check(argv == ["pennalo"], "the entry starts " + repr(argv))
    session.env["PATH"] = os.environ["PATH"]
    program = shutil.which(argv[0], path=session.env["PATH"])
    check(program == os.path.join(prefix, "bin", "pennalo"),
          "the entry's program is found at " + repr(program))
    session.proc = subprocess.Popen(hide + [program] + argv[1:], env=session.env)
    session.app = wait_for("the installed app on the accessibility bus",
                           lambda: find_app(session.proc.pid), timeout=40)
    return session.app


def check_start_screen(session, app):
    wait_for("the intro's Login button",
             lambda: find(app, name="Login", role=pyatspi.ROLE_PUSH_BUTTON), timeout=40)
    picture = wait_for("the intro's picture",
                       lambda: find(app, name="Pennalo auf einem Smartphone"), timeout=10)
    width, height = picture.queryImage().getImageSize()
    check(width > 100 and height > 100,
          "the intro's picture is empty (%dx%d): the assets were not found" % (width, height))
    journey.screenshot("installed-start")
    crash_dir = os.path.join(session.env["XDG_CACHE_HOME"], "pennalo", "crash")
    reports = os.listdir(crash_dir) if os.path.isdir(crash_dir) else []
    check(not reports, "the installed app reported errors: " + ", ".join(reports))
    check(session.proc.poll() is None, "the installed app ended")


def user_entry(session, application_id):
    return os.path.join(session.env["XDG_DATA_HOME"], "applications", application_id + ".desktop")


def check_sign_in(session, entry, prefix, hide, application_id):
    """The written user entry (on UserLoggedIn, before the dashboard shows)
    starts the installed launcher; with the installed entry among the data
    directories, none is written."""
    session.start_server()
    journey.sign_in(session.app, journey.SIBLING, journey.SIBLING_NAME_PART,
                    journey.SIBLING_CLASS)
    journey.screenshot("installed-dashboard")
    written = user_entry(session, application_id)
    check(os.path.isfile(written), "no user desktop entry after the sign-in")
    user = Gio.DesktopAppInfo.new_from_filename(written)
    launcher = os.path.join(prefix, "lib", "pennalo", "pennalo_launcher")
    check(user is not None and shlex.split(user.get_commandline()) == [launcher],
          "the user entry starts " + (user.get_commandline() if user else "nothing"))
    session.stop_app()

    os.remove(written)
    session.env["XDG_DATA_DIRS"] = os.pathsep.join(
        [os.path.join(prefix, "share"), os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share")])
    app = start_from_entry(session, entry, prefix, hide)
    journey.expect_dashboard(app, journey.SIBLING_NAME_PART, journey.SIBLING_CLASS)
    check(not os.path.exists(written), "a user entry hides the installed one")
    session.stop_app()
    session.stop_server()


def check_background_runner(session, prefix, hide):
    runner = os.path.join(prefix, "lib", "pennalo", "pennalo_background")
    code, out = run(hide + [runner], env=session.env)
    check(code == 2 and "Aufruf: pennalo_background" in out,
          "the installed runner did not start (%d):\n%s" % (code, out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--application-id", required=True)
    parser.add_argument("--deb", action="store_true", help="the .deb instead of cmake --install")
    parser.add_argument("--screenshots", help="directory for a PNG of the start screen")
    args = parser.parse_args()
    journey.SCREENSHOT_DIR = args.screenshots
    workdir = tempfile.mkdtemp(prefix="pennalo-install-")
    session = journey.Session(os.path.join(args.build, "bundle"))
    session.proc = None
    try:
        if args.deb:
            print("step: the .deb, unpacked", flush=True)
            prefix = unpack_deb(args.build, workdir)
        else:
            prefix = os.path.join(workdir, "moved", "prefix")
            os.makedirs(os.path.dirname(prefix))
            print("step: install into a prefix and move it", flush=True)
            install(args.build, prefix)
        print("step: layout", flush=True)
        check_layout(prefix, args.application_id)
        print("step: validators", flush=True)
        entry = validate(prefix, args.application_id)
        hide = hiding_trees(trees_to_hide(args.build, args.source))
        print("step: the desktop entry starts the app to the start screen", flush=True)
        app = start_from_entry(session, entry, prefix, hide)
        check_start_screen(session, app)
        print("step: sign-in, the user desktop entry", flush=True)
        check_sign_in(session, entry, prefix, hide, args.application_id)
        print("step: the installed background runner", flush=True)
        check_background_runner(session, prefix, hide)
        print("1 passed, 0 failed")
        return 0
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        print("0 passed, 1 failed")
        return 1
    finally:
        session.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
