"""The console "epd" command: the three-line suite through a batch file, the
file of failures, and the runner's error paths."""
import re
import unittest

import engine

MATE_W = "6k1/5ppp/8/8/8/8/8/R5K1 w - -"
MATE_B = "r5k1/8/8/8/8/8/5PPP/6K1 b - -"
SUITE = ("%s bm Ra8#;\n%s bm Kf1;\n%s bm Ra1#;\n" % (MATE_W, MATE_W, MATE_B))
CONFIG = "# settings of the test\n"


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


if __name__ == "__main__":
    engine.main()
