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

    def test_root_plys_records(self):
        with engine.Engine() as e:
            e.expect("Zorbel> ")
            perft(e, "1", 20)
            data = e.file("root_plys").decode("latin-1")
            self.assertTrue(data.startswith("\n") and not data.endswith("\n"))
            records = data[1:].split("\n")
            self.assertEqual(len(records), 20)
            # In generation order, each with one path below it.
            self.assertEqual(records[0], "rnbqkbnr/pppppppp/8/8/8/7N/PPPPPPPP/RNBQKB1R b KQkq - 1")
            self.assertEqual(records[19], "rnbqkbnr/pppppppp/8/8/P7/8/1PPPPPPP/RNBQKBNR b KQkq - 1")
            self.assertTrue(all(r.endswith(" 1") for r in records))
            # A second run appends; its counts sum to the total.
            perft(e, "3", 8902)
            records = e.file("root_plys").decode("latin-1")[1:].split("\n")
            self.assertEqual(len(records), 40)
            self.assertEqual(sum(int(r.rsplit(" ", 1)[1]) for r in records[20:]), 8902)
            perft(e, "0", 1)
            self.assertEqual(len(e.file("root_plys").decode("latin-1")[1:].split("\n")), 40)

    def test_set_up_positions(self):
        cases = (
            ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", (48, 2039, 97862)),
            ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", (14, 191, 2812, 43238)),
            ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", (6, 264, 9467)),
            ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", (44, 1486, 62379)),
        )
        with engine.Engine() as e:
            e.expect("Zorbel> ")
            for fen, counts in cases:
                e.send("setboard " + fen)
                for depth, paths in enumerate(counts, 1):
                    perft(e, str(depth), paths)


if __name__ == "__main__":
    engine.main()
