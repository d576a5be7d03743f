#!/usr/bin/python3
"""startup_bench: the app's start-up against a bare gtkmm window.

  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
      /usr/bin/python3 bench/startup_bench.py --build build [--runs 11] [--dashboard-runs 3]
      [--frames-only]

Prints, as medians:
- exec -> window mapped and exec -> first frame with content, for the app on
  its first start (an empty data home: the start screen) and for
  build/bench/startup_bare (one label in a window of the app's size), in
  interleaved runs, with the ratios app / bare (startup_frames measures both);
- exec -> dashboard with one stored account (the demo student, signed in once
  beforehand through the real login screen), and that time minus the waits
  the screens prescribe, read from the code and the mascot asset and printed
  one by one: the mascot's loading animation runs to the end of its cycle
  before it comes to rest (the sign-in's request runs inside that cycle), the
  start screen waits StartScreen::kDashboardDelayMs before it replaces
  itself, and the page transition takes Navigator::kTransitionDuration;
- RSS and PSS of the app after 3 s idle on the dashboard, and of the bare
  window after 3 s;
- the CPU time the idle dashboard uses over 10 s (nanosecond counts of all
  its threads) and how often its threads woke up.

For the dashboard part it runs the bundle's devserver on the demo port
(loopback only), under the lock /tmp/pennalo-e2e.lock that the end-to-end
tests take too; the first-frame part needs no server and no lock. The dashboard is found over AT-SPI, as the end-to-end journey does;
nothing polls the app while its memory and CPU are read.
"""
import argparse
import fcntl
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import first_journey as journey  # noqa: E402  (Session, find, the demo student)
import pyatspi  # noqa: E402

SOURCE = os.path.join(HERE, "..")


def constant_ms(header, pattern):
    """The value of a millisecond constant in a header of lib/."""
    with open(os.path.join(SOURCE, "lib", header)) as f:
        match = re.search(pattern, f.read())
    if not match:
        raise SystemExit("startup_bench: no %s in lib/%s" % (pattern, header))
    return int(match.group(1))


def mascot_rest_ms(bundle):
    """How long the start screen's mascot, told to stop loading, takes to
    come to rest ("Chill"): its machine "Master" leaves "Loading" at the end
    of the loading animation's cycle (exitAtEnd) and reports the rest as it
    takes that transition. The cycle starts when the sign-in starts, and the
    sign-in (a loopback request) ends inside it, so the wait is one cycle."""
    with open(os.path.join(bundle, "data", "assets", "animations", "pennaloanimation")) as f:
        asset = json.load(f)
    machine = next(m for m in asset["stateMachines"] if m["name"] == "Master")
    transition = next(t for t in machine["transitions"]
                      if t["from"] == "Loading" and t["to"] == "Chill")
    if not transition.get("exitAtEnd"):
        return 0
    animation = next(s["animation"] for s in machine["states"] if s["name"] == "Loading")
    return round(next(a for a in asset["animations"] if a["name"] == animation)["duration"]
                 * 1000)


def prescribed_waits(bundle):
    """[(what, ms)] the screens prescribe between the sign-in and the dashboard."""
    return [
        ("mascot's loading cycle", mascot_rest_ms(bundle)),
        ("StartScreen::kDashboardDelayMs", constant_ms(
            "ui/screens/start/start_screen.h", r"kDashboardDelayMs\s*=\s*(\d+)")),
        ("Navigator::kTransitionDuration", constant_ms(
            "toolkit/navigator.h", r"kTransitionDuration\{(\d+)\}")),
    ]


def frames(build, command, env):
    out = subprocess.run([os.path.join(build, "bench", "startup_frames")] + command, env=env,
                         check=True, capture_output=True, text=True).stdout
    mapped, content = (float(x) for x in out.split())
    return mapped, content


def memory_kib(pid):
    values = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1])
    return values["Rss"], values["Pss"]


def threads_cpu(pid):
    """{thread id: (ns on the CPU, context switches)} of every thread of `pid`.

    schedstat counts in nanoseconds (utime/stime in /proc/PID/stat only in
    clock ticks of 10 ms, too coarse for an idle process); each voluntary
    context switch is a thread going to sleep, so one wake-up after it."""
    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns = int(f.read().split()[0])
            switches = 0
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches = int(line.split()[1])
        except OSError:
            continue  # the thread ended meanwhile
        threads[tid] = (ns, switches)
    return threads


def idle_cpu(pid, seconds):
    """CPU seconds and wake-ups of `pid` over `seconds`, summed over its
    threads (a thread that ends meanwhile is left out; one that starts
    counts from its start)."""
    before = threads_cpu(pid)
    time.sleep(seconds)
    after = threads_cpu(pid)
    ns = wakeups = 0
    for tid, (end_ns, end_switches) in after.items():
        start_ns, start_switches = before.get(tid, (0, 0))
        ns += end_ns - start_ns
        wakeups += end_switches - start_switches
    return ns / 1e9, wakeups


def median(values):
    return statistics.median(values)


def first_frames(args, session):
    bare_cmd = [os.path.join(args.build, "bench", "startup_bare")]
    app_cmd = [os.path.join(session.bundle, "pennalo_launcher")]
    results = {"bare": [], "app": []}
    for run in range(args.runs):
        order = [("bare", bare_cmd), ("app", app_cmd)]
        if run % 2:
            order.reverse()
        for name, command in order:
            results[name].append(frames(args.build, command, session.env))
    print("\nexec -> window mapped / first frame with content, medians of %d interleaved runs"
          % args.runs)
    for what, index in (("window mapped", 0), ("first content frame", 1)):
        bare = median([r[index] for r in results["bare"]])
        app = median([r[index] for r in results["app"]])
        print("  %-20s app %7.1f ms   bare window %7.1f ms   ratio %.2f"
              % (what, app, bare, app / bare))


def bare_memory(args, env):
    proc = subprocess.Popen([os.path.join(args.build, "bench", "startup_bare")], env=env)
    try:
        time.sleep(3)
        return memory_kib(proc.pid)
    finally:
        proc.terminate()
        proc.wait(10)


def dashboard(args, session):
    totals, rss, pss, cpu, wakeups = [], [], [], [], []
    mapped = set()  # libraries loaded on first use that the idle dashboard maps
    for _ in range(args.dashboard_runs):
        start = time.monotonic()
        app = session.start_app()
        journey.wait_for("the dashboard", lambda: journey.find(
            app, contains=journey.STUDENT_NAME_PART, role=pyatspi.ROLE_LABEL),
            timeout=40, interval=0.01)
        totals.append((time.monotonic() - start) * 1000)
        # The demo student's server message opens over the dashboard; it is
        # closed, then the dashboard is left alone.
        journey.close_server_message(app)
        time.sleep(3)
        r, p = memory_kib(session.proc.pid)
        with open("/proc/%d/maps" % session.proc.pid) as f:
            maps = f.read()
        mapped.update(name for name in journey.LOADED_ON_FIRST_USE if name in maps)
        rss.append(r)
        pss.append(p)
        seconds, woken = idle_cpu(session.proc.pid, 10)
        cpu.append(seconds)
        wakeups.append(woken)
        session.stop_app()
    print("\nlibraries loaded on first use mapped at the idle dashboard: %s"
          % (", ".join(sorted(mapped)) or "none"))
    return totals, rss, pss, cpu, wakeups


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build", help="the build directory")
    parser.add_argument("--bundle", help="the bundle to measure (default: BUILD/bundle)")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--dashboard-runs", type=int, default=3)
    parser.add_argument("--frames-only", action="store_true",
                        help="only the first frames (no devserver, no lock)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    session = journey.Session(os.path.abspath(args.bundle or os.path.join(args.build, "bundle")))
    session.proc = None  # no app started yet
    try:
        first_frames(args, session)
        if args.frames_only:
            return 0
        bare_rss, bare_pss = bare_memory(args, session.env)

        lock = open("/tmp/pennalo-e2e.lock", "a")
        fcntl.flock(lock, fcntl.LOCK_EX)  # the demo port; released when the script ends
        session.start_server()
        print("\nsigning the demo student in once ...", flush=True)
        # The journey's own check of what the dashboard maps would end the
        # sign-in; the bench measures bundles that map more (older builds)
        # and reports what is mapped at the idle dashboard instead.
        journey.expect_unmapped = lambda pid, libraries: None
        journey.first_start(session)
        session.stop_app()
        totals, rss, pss, cpu, wakeups = dashboard(args, session)
        print("\nwith one stored account, medians of %d runs" % args.dashboard_runs)
        total = median(totals)
        waits = prescribed_waits(session.bundle)
        waited = sum(ms for _, ms in waits)
        print("  prescribed waits subtracted: %s = %d ms"
              % (" + ".join("%s %d" % (what, ms) for what, ms in waits), waited))
        print("  exec -> dashboard %7.1f ms, minus the prescribed waits (%d ms) %7.1f ms"
              % (total, waited, total - waited))
        print("  after 3 s idle: RSS %.1f MiB, PSS %.1f MiB (bare window: RSS %.1f MiB, "
              "PSS %.1f MiB; RSS ratio %.2f)"
              % (median(rss) / 1024, median(pss) / 1024, bare_rss / 1024, bare_pss / 1024,
                 median(rss) / bare_rss))
        print("  idle dashboard over 10 s: %.1f ms CPU (%.3f %%), %d wake-ups"
              % (median(cpu) * 1000, median(cpu) / 10 * 100, median(wakeups)))
        return 0
    except journey.Failure as failure:
        print("FAILED:", failure, flush=True)
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
