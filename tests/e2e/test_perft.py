"""Perft and the generator speed test at the console prompt."""
import unittest

import engine

TIME_LINE = r"\nTime spent: \d+\.\d\d\n"


def perft(e, depth_word, paths, timeout=30):
    e.send("perft %s" % depth_word)
    e.expect(r"\nPaths searched: %d%s" % (paths, TIME_LINE), timeout)


class Perft(unittest.TestCase):
    def test_start_position_counts(self):
        with engine.Engine() as e:
            e.expect("Zorbel> ")
            for depth, paths in ((1, 20), (2, 400), (3, 8902), (4, 197281), (5, 4865609)):
                perft(e, str(depth), paths)

    def test_depth_words(self):
        with engine.Engine() as e:
            e.expect("Zorbel> ")
            perft(e, "0", 1)
            perft(e, "x", 1)     # not a number: depth 0
            perft(e, "-2", 1)
            perft(e, "2 ", 400)
            # "perft" alone takes its depth from the next line.
            e.send("perft")
            e.send("3")
            e.expect(r"\nPaths searched: 8902%s" % TIME_LINE)
            # Deeper than the per-ply arrays hold: refused, the program goes on.
            e.send("perft 40")
            e.expect(r"Perft depth 40 is too deep \(at most \d+\)\.\n")
            perft(e, "1", 20)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_perf_rates(self):
        with engine.Engine() as e:
            e.expect("Zorbel> ")
            e.send("perf")
            e.expect(r"\nTime spent: +\d+\.\d\d\nMoves generated: +20000000\n"
                     r"Moves per sec: +(\d+\.\d{3}|\(too fast to measure\))\n", 60)
            e.expect(r"\nTime spent: +\d+\.\d\d\nMoves gen/made/unmade: +20000000\n"
                     r"Moves per sec: +(\d+\.\d{3}|\(too fast to measure\))\n", 60)
            # The position is unchanged afterwards.
            perft(e, "2", 400)


if __name__ == "__main__":
    engine.main()
