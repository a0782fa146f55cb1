"""A small tally of named checks, printed one per line as they run."""


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def expect(self, what, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"ok   {what}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL {what}" + (f": {detail}" if detail else ""), flush=True)
        return ok

    def equal(self, what, actual, expected):
        return self.expect(what, actual == expected, f"got {actual!r}, want {expected!r}")
