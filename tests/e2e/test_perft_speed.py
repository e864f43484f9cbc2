"""The generator speed test ("perf") at the console prompt. Kept apart from
the perft tests: a million rounds of each phase take a while under the
sanitizers, and a script of its own runs in parallel with them."""
import unittest

import engine


class Perf(unittest.TestCase):
    def test_perf_rates(self):
        with engine.Engine() as e:
            e.expect("Zorbel> ")
            e.send("perf")
            e.expect(r"\nTime spent: +\d+\.\d\d\nMoves generated: +20000000\n"
                     r"Moves per sec: +(\d+\.\d{3}|\(too fast to measure\))\n", 60)
            e.expect(r"\nTime spent: +\d+\.\d\d\nMoves gen/made/unmade: +20000000\n"
                     r"Moves per sec: +(\d+\.\d{3}|\(too fast to measure\))\n", 60)
            # The position is unchanged afterwards.
            e.send("perft 2")
            e.expect(r"\nPaths searched: 400\nTime spent: \d+\.\d\d\n")


if __name__ == "__main__":
    engine.main()
