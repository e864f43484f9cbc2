"""The console "epd" command: the three-line suite through a batch file, the
file of failures, the runner's error paths, and input typed or piped in
during a run."""
import re
import unittest

import engine

MATE_W = "6k1/5ppp/8/8/8/8/8/R5K1 w - -"
MATE_B = "r5k1/8/8/8/8/8/5PPP/6K1 b - -"
SUITE = ("%s bm Ra8#;\n%s bm Kf1;\n%s bm Ra1#;\n" % (MATE_W, MATE_W, MATE_B))
CONFIG = "# settings of the test\n"
# Three problems that no search finishes before its time: the first wins a
# queen at once, the other two are quiet openings.
QUEEN = "rnb1kbnr/pppp1ppp/8/4p3/3qP3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Nxd4;\n"
QUIET = ("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5;\n"
         "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - bm Ng5;\n")
THINKING_LINE = rb"(?m)^ ?\d+ +-?\d+ +\d+ +\d+  \S"
# Rank 4 of the board diagram: the queen on d4 of the first problem, the
# bishop and pawn on c4 and e4 of the third.
RANK4_FIRST = " 4  |    |    |    | *D |  P |    |    |    |"
RANK4_THIRD = " 4  |    |    |  A |    |  P |    |    |    |"


def expect_end(e, text, timeout=10):
    """Waits for text at the end of a line (a prompt may stand before it)."""
    return e.expect(re.escape(text.encode("latin-1")) + b"\r?\n", timeout)


class EpdRunner(unittest.TestCase):
    def test_three_line_suite_from_a_batch_file(self):
        files = {"config.dat": CONFIG + "BATCH_FILE batch.txt\n",
                 "batch.txt": "epd s.epd 1\nquit\n", "s.epd": SUITE}
        with engine.Engine(files=files, stdin_data="") as e:
            # The prompt for the time stands before the first line.
            expect_end(e, "Tiempo por problema (segs) ? CONTROL_IN 20000", timeout=20)
            for line in ["Voy por el problema 1. Resueltos:   1",
                         "La jugada correcta era: g1-f1",
                         "Voy por el problema 2. Resueltos:   1",
                         "Voy por el problema 3. Resueltos:   2"]:
                e.expect_line(line, timeout=20)
            e.expect("Bye!", timeout=10)
            self.assertEqual(e.wait_exit(10), 1)
            self.assertEqual(e.file("fallos.epd"),
                             ("%s bm Kf1;\n\nTOTAL 2/3.\n" % MATE_W).encode())
            out = e.out.decode("latin-1")
            self.assertIn("Introduzca fichero a cargar: \n> ", out)
            self.assertIn("Tiempo por problema (segs) ? ", out)
            # At 1 second per problem no board diagram is shown.
            self.assertNotIn("+----+", out)

    def test_second_bm_matching_still_names_the_first(self):
        # bm Nf3 Nc3 (list in reverse text order): Nc3 is never chosen
        # here, so both are listed when the engine plays something else, and
        # a solved line prints the move it did not choose.
        suite = "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Kf1 Ra8#;\n"
        files = {"config.dat": CONFIG, "s.epd": suite}
        with engine.Engine(files=files) as e:
            e.send("epd s.epd")
            e.expect("Tiempo por problema \\(segs\\) \\? ")
            e.send("1")
            e.expect_line("La jugada correcta era: g1-f1", timeout=20)
            e.expect_line("Voy por el problema 1. Resueltos:   1", timeout=5)
            e.send("quit")
            e.wait_exit(10)
            self.assertEqual(e.file("fallos.epd"), b"\nTOTAL 1/1.\n")

    def test_mated_position_unsolved_and_run_goes_on(self):
        mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - bm Kh8;\n"
        suite = mated + "%s bm Ra8#;\n" % MATE_W + "not a position\n"
        files = {"config.dat": CONFIG, "s.epd": suite}
        with engine.Engine(files=files) as e:
            e.send("epd s.epd 1")
            e.expect_line("Voy por el problema 1. Resueltos:   0", timeout=10)
            e.expect_line("Voy por el problema 2. Resueltos:   1", timeout=20)
            e.send("quit")
            e.wait_exit(10)
            self.assertEqual(e.file("fallos.epd"), (mated + "\nTOTAL 1/2.\n").encode())

    def test_missing_suite_and_empty_suite(self):
        files = {"config.dat": CONFIG, "empty.epd": ""}
        with engine.Engine(files=files) as e:
            e.send("epd nosuch.epd")
            expect_end(e, "> No se encontro archivo nosuch.epd")
            self.assertFalse(e.exists("fallos.epd"))
            e.send("epd empty.epd 1")
            e.expect("CONTROL_IN")
            e.send("quit")
            e.wait_exit(10)
            self.assertEqual(e.file("fallos.epd"), b"\nTOTAL 0/0.\n")

    def test_overlong_line_ends_the_run(self):
        suite = "%s bm Ra8#;\n%s\n" % (MATE_W, "x" * 600)
        files = {"config.dat": CONFIG, "s.epd": suite}
        with engine.Engine(files=files) as e:
            e.send("epd s.epd 1")
            e.expect_line("Error!!! (Line exceeds maximum legnth)", timeout=20)
            e.send("quit")
            e.wait_exit(10)
            self.assertEqual(e.file("fallos.epd"), b"\nTOTAL 1/1.\n")

    def test_board_diagram_above_ten_seconds(self):
        # A mate in one is found at once, so 11 seconds a problem is quick.
        files = {"config.dat": CONFIG, "s.epd": "%s bm Ra8#;\n" % MATE_W}
        with engine.Engine(files=files) as e:
            e.send("epd s.epd 11")
            e.expect("\\+----\\+", timeout=10)
            e.expect_line("Voy por el problema 1. Resueltos:   1", timeout=30)
            e.send("quit")
            e.wait_exit(10)

    def test_failures_file_that_cannot_be_created(self):
        files = {"config.dat": CONFIG, "s.epd": "%s bm Ra8#;\n" % MATE_W}
        with engine.Engine(files=files) as e:
            import os
            os.mkdir(os.path.join(e.dir, "fallos.epd"))
            e.send("epd s.epd 1")
            e.expect("error fopen")
            self.assertEqual(e.wait_exit(10), 1)


class InputDuringARun(unittest.TestCase):
    def start_run(self, e, seconds):
        """Starts the three-problem suite and waits until problem 1 thinks."""
        e.send("epd s.epd")
        e.expect("Tiempo por problema \\(segs\\) \\? ")
        e.send(str(seconds))
        e.expect("CONTROL_IN 20000")
        e.expect(THINKING_LINE, timeout=20)

    def test_typed_line_is_run_after_the_whole_suite(self):
        files = {"config.dat": CONFIG, "s.epd": QUEEN + QUIET}
        with engine.Engine(files=files) as e:
            self.start_run(e, 3)
            e.send("tab")
            e.expect_line("Interrupting search...")
            # Problem 1 keeps the move found before the interruption.
            e.expect_line("Voy por el problema 1. Resueltos:   1", timeout=20)
            start = e.pos
            e.expect(rb"(?m)^Voy por el problema 3\. Resueltos:", timeout=30)
            between = e.out[start:e.pos].decode("latin-1")
            self.assertIn("Voy por el problema 2.", between)
            self.assertNotIn("Interrupting", between)
            self.assertNotIn("+----+", between, "the typed line ran during the run")
            # After the run the typed line shows the last problem's board.
            e.expect_line(RANK4_THIRD, timeout=10)
            e.send("quit")
            self.assertEqual(e.wait_exit(10), 1)
            self.assertTrue(e.file("fallos.epd").endswith(b"/3.\n"))

    def test_line_waiting_at_the_next_problem_ends_the_run(self):
        files = {"config.dat": CONFIG, "s.epd": QUEEN + QUIET}
        with engine.Engine(files=files) as e:
            # Ten seconds a problem: long enough, and no board diagrams.
            self.start_run(e, 10)
            # One write: the first line interrupts problem 1, the second is
            # waiting when the next suite line has been read.
            e.send_raw("tab\nhash\n")
            e.expect_line("Interrupting search...")
            e.expect_line("Voy por el problema 1. Resueltos:   1", timeout=20)
            e.expect_line(RANK4_FIRST, timeout=10)
            e.expect(rb"Zorbel> [0-9A-F]{16}\r?\n", timeout=10)
            e.send("quit")
            self.assertEqual(e.wait_exit(10), 1)
            self.assertNotIn(b"Voy por el problema 2", e.out)
            self.assertEqual(e.file("fallos.epd"), b"\nTOTAL 1/1.\n")

    def test_suite_through_a_pipe_runs_to_its_end_then_quits(self):
        files = {"config.dat": CONFIG, "s.epd": QUEEN + QUIET}
        with engine.Engine(files=files, stdin_data="epd s.epd\n1\n") as e:
            for n in (1, 2, 3):
                e.expect(rb"(?m)^Voy por el problema %d\. Resueltos:" % n, timeout=30)
            e.expect("Bye!", timeout=10)
            self.assertEqual(e.wait_exit(10), 1)
            self.assertNotIn(b"Interrupting search...", e.out)
            self.assertTrue(e.file("fallos.epd").endswith(b"/3.\n"))


if __name__ == "__main__":
    engine.main()
