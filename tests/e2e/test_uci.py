"""The UCI dialect, driven one line at a time as a GUI does."""
import os
import re
import time
import unittest

import engine

UCI_LINES = [
    "",
    "id name Zorbel v1.59",
    "id author Varnholt",
    "option name Hash type spin default 8 min 1 max 128",
    "option name NalimovPath type string default <empty>",
    "option name NalimovCache type spin default 1 min 1 max 32",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name Clear Hash type button",
    "option name MultiPV type spin min 1 max 50 default 1",
    "option name Book file type string default libro",
    "option name GameStyle type combo default Solid var Solid var Normal var Agressive",
    "uciok",
]
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
BESTMOVE = re.compile(rb"bestmove (\S+) (?:ponder (\S+) )?\r?\n")


def start(files=None):
    e = engine.Engine(files=files)
    e.send("uci")
    e.expect_line("uciok")
    return e


def text_until(e, pattern, timeout):
    """Waits for pattern and returns what was printed before it. A leading
    "(?s)(.*?)" in the pattern instead would rescan the whole output from
    every offset on each arrival, stalling the reader (and the engine behind
    its full pipe) once a search has printed a few dozen lines."""
    start = e.pos
    m = e.expect(pattern, timeout=timeout)
    return e.out[start:m.start()].decode("latin-1")


def ready(e):
    """Returns everything printed before the answer to "isready"."""
    e.send("isready")
    return text_until(e, rb"readyok\r?\n", 20)


class Handshake(unittest.TestCase):
    def test_uci_lines_then_readyok(self):
        with engine.Engine() as e:
            e.send("uci")
            m = e.expect(rb"(?s)\r?\n(id name.*?uciok\r?\n)")
            lines = ("\n" + m.group(1).decode()).replace("\r", "").split("\n")[:-1]
            self.assertEqual(lines, UCI_LINES)
            e.send("isready")
            e.expect_line("readyok")

    def test_unknown_words_are_silent(self):
        with start() as e:
            e.send("register later")
            e.send("debug on")
            e.send("e2e4")
            self.assertEqual(ready(e).strip(), "")


class Searching(unittest.TestCase):
    def test_mate_in_one_at_depth_three(self):
        with start() as e:
            e.send("position fen " + MATE_IN_ONE)
            e.send("go depth 3")
            e.expect(rb"bestmove a1a8 \r?\n", timeout=20)

    def test_infinite_gives_one_bestmove_after_stop(self):
        with start() as e:
            e.send("position startpos moves e2e4")
            e.send("go infinite")
            self.assertNotIn(b"bestmove", e.wait_quiet(1.0))
            e.send("stop")
            e.expect(BESTMOVE, timeout=10)
            self.assertNotIn("bestmove", ready(e))

    def test_infinite_on_a_mate_waits_for_stop(self):
        # The search ends at once (mate found, depth limit), but the result
        # is held back until "stop".
        with start() as e:
            e.send("position fen " + MATE_IN_ONE)
            e.send("go infinite")
            self.assertNotIn(b"bestmove", e.wait_quiet(1.0))
            e.send("isready")
            e.expect_line("readyok")
            e.send("stop")
            e.expect(rb"bestmove a1a8 \r?\n", timeout=10)

    def test_isready_during_infinite_does_not_stop_it(self):
        with start() as e:
            e.send("position startpos")
            e.send("go infinite")
            e.wait_quiet(0.3)
            self.assertNotIn("bestmove", ready(e))
            self.assertNotIn(b"bestmove", e.wait_quiet(0.5))
            e.send("stop")
            e.expect(BESTMOVE, timeout=10)

    def test_ponder_then_ponderhit(self):
        with start() as e:
            e.send("position startpos moves e2e4 e7e5")
            e.send("go ponder wtime 2000 btime 2000")
            self.assertNotIn(b"bestmove", e.wait_quiet(0.5))
            e.send("ponderhit")
            e.expect(BESTMOVE, timeout=10)

    def test_every_ponder_search_waits_for_its_own_ponderhit(self):
        with start() as e:
            # Two pondered moves of one game: the second hit must turn the
            # search into timed thinking, not interrupt it.
            for _ in range(2):
                e.send("position startpos moves e2e4 e7e5")
                e.send("go ponder wtime 2000 btime 2000")
                self.assertNotIn(b"bestmove", e.wait_quiet(0.5))
                e.send("ponderhit")
                e.expect(BESTMOVE, timeout=10)
            # A ponder search that ends by itself still holds its result back.
            e.send("position fen " + MATE_IN_ONE)
            e.send("go ponder")
            self.assertNotIn(b"bestmove", e.wait_quiet(1.0))
            e.send("ponderhit")
            self.assertEqual(e.expect(BESTMOVE, timeout=10).group(1), b"a1a8")
            self.assertNotIn(b"Interrupting search", e.out)

    def test_movetime_and_clocks(self):
        with start() as e:
            e.send("position startpos")
            e.send("go movetime 300")
            m = e.expect(BESTMOVE, timeout=10)
            self.assertRegex(m.group(1).decode(), r"^[a-h][1-8][a-h][1-8]$")
            e.send("position startpos moves " + m.group(1).decode())
            e.send("go wtime 1000 btime 1000 winc 100 binc 100 movestogo 5")
            e.expect(BESTMOVE, timeout=10)

    def test_searchmoves_restricts_the_root(self):
        with start() as e:
            e.send("position startpos")
            e.send("go depth 3 searchmoves a2a3 a2a3 h2h3 wtime 1000")
            m = e.expect(BESTMOVE, timeout=20)
            self.assertIn(m.group(1), (b"a2a3", b"h2h3"))

    def test_no_legal_move_gives_0000(self):
        with start() as e:
            e.send("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1")
            e.send("go depth 2")
            e.expect(rb"bestmove 0000", timeout=10)

    def test_position_moves_and_fen_with_moves(self):
        with start() as e:
            # After 1.f3 e5 2.g4 black mates with Qh4.
            e.send("position startpos moves f2f3 e7e5 g2g4")
            e.send("go depth 2")
            e.expect(rb"bestmove d8h4 \r?\n", timeout=20)
            e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1 moves g8f8 xx a1a8")
            e.send("go depth 2")
            e.expect(BESTMOVE, timeout=20)

    def test_multipv_three_lines_per_depth(self):
        with start() as e:
            e.send("setoption name MultiPV value 3")
            e.send("position startpos")
            e.send("go depth 4")
            out = text_until(e, rb"bestmove", 60)
        rows = re.findall(r"info multipv (\d+) score (cp|mate) (-?\d+) depth (\d+)", out)
        groups = {}
        for i in range(len(rows) - 2):
            trio = rows[i:i + 3]
            if [r[0] for r in trio] != ["1", "2", "3"]:
                continue
            depths = {r[3] for r in trio}
            if len(depths) != 1 or any(r[1] != "cp" for r in trio):
                continue
            scores = [int(r[2]) for r in trio]
            self.assertEqual(scores, sorted(scores, reverse=True), trio)
            groups[int(trio[0][3])] = scores
        self.assertEqual(sorted(groups), [1, 2, 3, 4], out[-2000:])


class Options(unittest.TestCase):
    def test_confirmations_reach_the_log_only(self):
        with start({"config.dat": "LOGGING yes\n"}) as e:
            for line in ["setoption name Hash value 100",
                         "setoption name MultiPV value 2",
                         "setoption name Clear Hash",
                         "setoption name OwnBook value false",
                         "setoption name Book file value my book",
                         "setoption name NalimovPath value /no where/tb",
                         "setoption name GameStyle value Agressive",
                         "setoption name Ponder value true"]:
                e.send(line)
            self.assertEqual(ready(e).strip(), "")
            e.send("quit")
            e.wait_exit(10)
            log = e.file("zorbel.log").decode("latin-1")
        for text in ["Hash size set to 64 MB\n", "Setting multipv 2\n",
                     "Clearing hash tables...\n", "Using own book\n",
                     "Setting own book... my book\n", "EGTBs initialized\n"]:
            self.assertIn(text, log)

    def test_out_of_range_values_are_clamped(self):
        with start({"config.dat": "LOGGING yes\n"}) as e:
            e.send("setoption name Hash value 0")
            e.send("setoption name MultiPV value 0")
            e.send("setoption name NalimovCache value -5")
            e.send("position startpos")
            e.send("go depth 2")
            e.expect(BESTMOVE, timeout=20)
            e.send("setoption name MultiPV value 999")
            e.send("setoption name Hash value 99999999999")
            e.send("go depth 2")
            e.expect(BESTMOVE, timeout=30)
            e.send("quit")
            e.wait_exit(10)
            log = e.file("zorbel.log").decode("latin-1")
        self.assertIn("Hash size set to 1 MB\n", log)
        self.assertIn("Setting multipv 1\n", log)
        self.assertIn("Setting multipv 50\n", log)
        self.assertIn("Hash size set to 128 MB\n", log)

    def test_go_depth_does_not_carry_over(self):
        with start() as e:
            e.send("position startpos")
            e.send("go depth 1")
            e.expect(BESTMOVE, timeout=10)
            e.send("go movetime 500")
            out = text_until(e, rb"bestmove", 10)
            depths = [int(d) for d in re.findall(r" depth (\d+)", out)]
            self.assertGreater(max(depths or [0]), 1, out[-1500:])


BK_SUITE = os.path.join(engine.SHARED_DATA, "bk.epd")


@unittest.skipUnless(os.path.exists(BK_SUITE), "../shared/data/bk.epd is absent")
class FixedTimePerMove(unittest.TestCase):
    def test_movetime_is_kept_on_a_tactical_suite(self):
        # Interfaces that give a fixed time per move forfeit an engine that
        # goes over it. One second a move, timed from outside; the bound
        # leaves room for a loaded machine and a sanitizer build, and stays
        # below the five thirds of a budget extended once.
        with open(BK_SUITE) as f:
            fens = [" ".join(line.split()[:4]) for line in f if line.strip()]
        with start() as e:
            for fen in fens:
                e.send("position fen %s 0 1" % fen)
                ready(e)
                started = time.monotonic()
                e.send("go movetime 1000")
                e.expect(BESTMOVE, timeout=30)
                took = time.monotonic() - started
                self.assertLess(took, 1.6, fen)


if __name__ == "__main__":
    engine.main()
