"""Odd input that once crashed, hung or tripped the sanitizers: each case is
fed whole, then end of input; the program must end with status 1 within
its time and leave no sanitizer report on standard error."""
import unittest

import engine

# (name, input, files, seconds allowed)
CASES = [
    # Search bounds at the int limits overflowed the margins the quiescence
    # search and the lazy evaluation add to them, and negating INT_MIN.
    ("quies at the int limits",
     "quies -2147483648 2147483647\nquies 2147483647 -2147483648\n"
     "quies 99999999999 -99999999999\n", None, 10),
    ("quies in check at the int limits",
     "setboard 4k3/8/8/8/8/8/3r4/4K2R w K -\nquies 100000 -2147483648\n", None, 10),
    ("dprune at the int limits",
     "dprune -2147483648\ndprune 2147483647\n"
     "setboard 7k/8/8/3q4/8/2N5/8/K7 w - -\ndprune -2147483648\n", None, 10),
    # setboard and loadfen kept the root list of the position before: the
    # engine, set to play by "xboard", searched moves of another board.
    ("xboard after setboard", "setboard 7k/5Q2/6K1/8/8/8/8/8 b - -\nxboard\n", None, 10),
    ("xboard after loadfen", "loadfen f.fen 1\nxboard\n",
     {"f.fen": "4k3/8/8/8/8/8/4P3/4K3 b - -\n"}, 10),
]


class OddInput(unittest.TestCase):
    def test_cases_end_cleanly(self):
        for name, data, files, seconds in CASES:
            with self.subTest(name):
                with engine.Engine(files=files, stdin_data=data) as e:
                    self.assertEqual(e.wait_exit(seconds), 1)
                    report = e.err.decode("latin-1")
                    self.assertNotIn("runtime error", report)
                    self.assertNotIn("Sanitizer", report)


if __name__ == "__main__":
    engine.main()
