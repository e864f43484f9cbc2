"""Odd input that once crashed, hung or tripped the sanitizers: each case is
fed whole, then end of input; the program must end with status 1 within
its time and leave no sanitizer report on standard error."""
import unittest

import engine

# Two problems the search cannot finish early.
TWO_PROBLEMS = ("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5;\n"
                "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - bm Ng5;\n")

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
    # A search interrupted by the second word of a line went back to the
    # line's first word: the analyze loop handled it, searched, was
    # interrupted again by the same word, for ever.
    ("analyze: a line of two moves", "xboard\nanalyze\ne2e4 e7e5\nping 1\n", None, 10),
    ("analyze: a command with a word too many", "xboard\nanalyze\nnew extra\nping 1\n", None, 10),
    ("analyze: a console command", "xboard\nanalyze\nepd s.epd\n?\n", None, 10),
    # End of input during an EPD run: the suite runs to its end, then the
    # end of input ends the program.
    ("end of input during an EPD run", "epd s.epd\n2\n", {"s.epd": TWO_PROBLEMS}, 30),
    # "black" gave black the move without a move in the game record; "undo"
    # then took back black's last move as a white one and the material
    # counts went wrong.
    ("undo after a side change", "xboard\nforce\ng1f3\nd7d5\nblack\nundo\ngo\n", None, 10),
    # "black" with white in check handed the move to the side that could
    # take the king; the search did.
    ("side change in check", "xboard\nsetboard 4k3/8/8/8/8/8/4q3/4K3 w - -\nblack\nanalyze\n",
     None, 10),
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
