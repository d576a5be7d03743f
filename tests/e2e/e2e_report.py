"""What every end-to-end script shares at its start and end: the options,
the failure a step raises, and running the steps in a session that is
always closed, reported in the words ctest shows ("1 passed, 0 failed")."""
import argparse


class Failure(Exception):
    """A step did not see what it expected; the message says what."""


def parse_options(screenshots_help):
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--screenshots", help=screenshots_help)
    return parser.parse_args()


def run_and_report(session, body):
    """Runs body(), which raises Failure or returns the problems it found
    (none: passed), closes the session and returns the exit status."""
    try:
        problems = body() or []
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        problems = None
    finally:
        session.close()
    if problems is None:
        print("0 passed, 1 failed")
        return 1
    for problem in problems:
        print(problem, flush=True)
    if problems:
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0
