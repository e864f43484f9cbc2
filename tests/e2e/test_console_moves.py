"""Console commands and the read step on positions that moves and FEN lines
change: moves for either side, two moves on a line, undo, the key, SAN,
setboard and loadfen."""
import re
import unittest

import engine

PROMPT = "\rZorbel> "
CASTLE_FEN = "4k3/8/8/8/8/8/8/4K2R w K - 0 1"
SICILIAN_FEN = "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2"


def key(e):
    """The position key that "hash" prints."""
    e.send("hash")
    return e.expect(r"(?<![0-9A-Za-z])([0-9A-F]{4,16})\n").group(1)


def board_rows(e):
    """The eight rank rows of the diagram that "tab" prints."""
    e.send("tab")
    m = e.expect(r"((?: [1-8]  (?:\| (?:[ *][A-Za-z]|  ) ){8}\|\n    \+[-+]+\n){8})")
    return [line for line in m.group(1).decode("latin-1").split("\n") if line.startswith(" ")
            and not line.startswith("    ")]


class Moves(unittest.TestCase):
    def test_moves_for_both_sides_and_undo(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            start = key(e)
            e.send("undo")  # nothing to take back
            e.expect(PROMPT)
            self.assertEqual(key(e), start)
            e.send("e2e4")
            e.expect(PROMPT)
            after_e4 = key(e)
            self.assertNotEqual(after_e4, start)
            e.send("e7e5")
            e.expect(PROMPT)
            e.send("undo")
            e.expect(PROMPT)
            self.assertEqual(key(e), after_e4)
            e.send("undo")
            e.expect(PROMPT)
            self.assertEqual(key(e), start)
            e.send("e2e5")
            e.expect_message("Illegal move: e2e5")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_knights_out_and_back_give_the_start_key(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            start = key(e)
            e.send("g1f3 g8f6 f3g1 f6g8")
            self.assertEqual(key(e), start)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertNotIn(b"Illegal move", e.out)

    def test_two_moves_on_one_line_are_both_played(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("e2e4")
            e.expect(PROMPT)
            e.send("e7e5")
            e.expect(PROMPT)
            separate = key(e)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("e2e4 e7e5")
            # The prompt is printed again before the second word.
            e.expect(re.escape(PROMPT + PROMPT))
            self.assertEqual(key(e), separate)
            rows = board_rows(e)
            self.assertEqual(rows[3], " 5  |    |    |    |    | *P |    |    |    |")
            self.assertEqual(rows[4], " 4  |    |    |    |    |  P |    |    |    |")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_a_slip_drops_the_rest_of_its_line(self):
        # A word that is no command and no playable move ends its line: the
        # move after a mistyped command is not played.
        cases = [("dle a3", [], "dle"),
                 ("del e4", [], "del"),
                 ("e2e4 foo e7e5", ["e2e4"], "foo"),
                 ("e2e4 e2e5 e7e5", ["e2e4"], "e2e5")]
        for line, played, refused in cases:
            with self.subTest(line=line), engine.Engine() as e:
                e.expect(PROMPT)
                # The key after the moves that must be played, then back.
                for move in played:
                    e.send(move)
                    e.expect(PROMPT)
                expected = key(e)
                for _ in played:
                    e.send("undo")
                    e.expect(PROMPT)
                self.assertNotIn(b"Illegal", e.out)
                e.send(line)
                e.expect_message("Illegal move: " + refused)
                self.assertEqual(key(e), expected)
                self.assertEqual(e.out.count(b"Illegal move"), 1)
                e.send("quit")
                self.assertEqual(e.wait_exit(5), 1)

    def test_slip_leaves_the_board_as_it_was(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("dle a3")
            e.expect_message("Illegal move: dle")
            rows = board_rows(e)
            self.assertEqual(rows[5], " 3  |    |    |    |    |    |    |    |    |")
            self.assertEqual(rows[6], " 2  |  P |  P |  P |  P |  P |  P |  P |  P |")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_question_mark_after_moves_plays_nothing(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("d2d4")
            e.expect(PROMPT)
            before = key(e)
            e.send("?")
            e.expect(PROMPT)
            self.assertEqual(key(e), before)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertNotIn(b"move ", e.out)


class San(unittest.TestCase):
    def test_coordinates_and_english_san_give_spanish_san(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            for text in ("g1f3", "Nf3"):
                e.send("san " + text)
                e.expect_message("Tu jugada en notacion algebraica: Cf3")
            # Moves are read with English letters only; no answer here.
            e.send("san Cf3")
            e.expect(PROMPT)
            e.send("hash")
            e.expect(r"\rZorbel> [0-9A-F]+\n")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertEqual(e.out.count(b"Tu jugada"), 2)

    def test_english_letters_in_the_answer(self):
        with engine.Engine(files={"config.dat": "LANGUAGE English\n"}) as e:
            e.expect(PROMPT)
            e.send("san g1f3")
            e.expect_message("Tu jugada en notacion algebraica: Nf3")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


class Setboard(unittest.TestCase):
    def test_bad_line_keeps_the_position(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("e2e4")
            e.expect(PROMPT)
            before_key, before_rows = key(e), board_rows(e)
            e.send("setboard this is no position")
            e.expect_message("Not a FEN position")
            self.assertEqual(key(e), before_key)
            self.assertEqual(board_rows(e), before_rows)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_position_shows_in_the_diagram(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("setboard " + CASTLE_FEN)
            e.expect(PROMPT)
            rows = board_rows(e)
            self.assertEqual(rows[0], " 8  |    |    |    |    | *R |    |    |    |")
            self.assertEqual(rows[7], " 1  |    |    |    |    |  R |    |    |  T |")
            e.send("e1g1")
            e.expect(PROMPT)
            self.assertEqual(board_rows(e)[7], " 1  |    |    |    |    |    |  T |  R |    |")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_overlong_line_is_cut_safely(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("setboard " + CASTLE_FEN + " " + "x" * 3000)
            e.expect(PROMPT)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


class Loadfen(unittest.TestCase):
    def test_nth_line_and_the_last_line_for_a_larger_n(self):
        files = {"pos.fen": CASTLE_FEN + "\r\n" + SICILIAN_FEN + "\n"}
        with engine.Engine(files=files) as e:
            e.expect(PROMPT)
            e.send("setboard " + CASTLE_FEN)
            e.expect(PROMPT)
            first = key(e)
            e.send("setboard " + SICILIAN_FEN)
            e.expect(PROMPT)
            second = key(e)
            e.send("new_position_marker")
            e.expect_message("Illegal move: new_position_marker")
            e.send("loadfen pos.fen 1")
            e.expect(PROMPT)
            self.assertEqual(key(e), first)
            e.send("loadfen pos.fen 3")
            e.expect(PROMPT)
            self.assertEqual(key(e), second)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_overlong_file_line_is_reported(self):
        files = {"long.fen": "x" * 300 + "\n" + CASTLE_FEN + "\n"}
        with engine.Engine(files=files) as e:
            e.expect(PROMPT)
            start = key(e)
            e.send("loadfen long.fen 1")
            e.expect_message("Error!!! (Line exceeds maximum legnth)")
            self.assertEqual(key(e), start)
            # The reading of the file stops at the long line, so its
            # second line is never reached and the position stays.
            e.send("loadfen long.fen 2")
            e.expect_message("Error!!! (Line exceeds maximum legnth)")
            self.assertEqual(key(e), start)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


if __name__ == "__main__":
    engine.main()
