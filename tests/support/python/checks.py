"""Named checks for the test scripts CTest runs: each prints its result, the
failures are kept, and the script's exit status comes from them."""

failures = []
_passed = 0


def check(name, got, expected):
    global _passed
    if got == expected:
        _passed += 1
        print(f"ok: {name}: got {got!r}, expected {expected!r}")
    else:
        print(f"FAILED: {name}: got {got!r}, expected {expected!r}")
        failures.append(name)


def verify(name, ok, detail=""):
    """A check whose outcome is a yes or no; `detail` is shown when it fails."""
    global _passed
    if ok:
        _passed += 1
        print(f"ok: {name}")
    else:
        print(f"FAILED: {name}\n{detail}")
        failures.append(name)


def fail(name):
    print(f"FAILED: {name}")
    failures.append(name)


def summary():
    """Prints the tally; the exit status: 0 when nothing failed."""
    print(f"{_passed} passed, {len(failures)} failed")
    return 1 if failures else 0
