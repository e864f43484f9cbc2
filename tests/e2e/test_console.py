"""Console commands that need no move: the board diagram in two languages,
the help text, the position key, loadfen's argument checks, dispatch."""
import re
import unittest

import engine

PROMPT = "\rZorbel> "
SEPARATOR = "    +----+----+----+----+----+----+----+----+"


def diagram(rows):
    """The board diagram for eight rows of eight cells, rank 8 first."""
    lines = ["", SEPARATOR]
    for rank, cells in zip(range(8, 0, -1), rows):
        lines.append(" %d  " % rank + "".join("| %s " % c for c in cells) + "|")
        lines.append(SEPARATOR)
    lines.append("      a    b    c    d    e    f    g    h  ")
    lines.append("")
    return "\n".join(lines) + "\n"


def start_rows(letters):
    p, n, b, r, q, k = letters
    back = [r, n, b, q, k, b, n, r]
    return ([["*" + c for c in back], ["*" + p] * 8] + [["  "] * 8] * 4 +
            [[" " + p] * 8, [" " + c for c in back]])


class Tab(unittest.TestCase):
    def test_spanish_diagram_of_the_start_position(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("tab")
            e.expect(re.escape(diagram(start_rows("PCATDR"))))
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertIn(b" 8  | *T | *C | *A | *D | *R | *A | *C | *T |\n", e.out)

    def test_english_letters_from_the_settings(self):
        with engine.Engine(files={"config.dat": "LANGUAGE English\n"}) as e:
            e.expect(PROMPT)
            e.send("tab")
            e.expect(re.escape(diagram(start_rows("PNBRQK"))))
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertIn(b" 8  | *R | *N | *B | *Q | *K | *B | *N | *R |\n", e.out)


class Help(unittest.TestCase):
    def test_help_lists_fifteen_commands(self):
        expected = ("\nanalyze\t\t\tSearches with infinite time current position\n"
                    "badmin\t\t\tSwitches to book administration mode\n"
                    "egtbload\t\tLoads the endgame tablebases\n"
                    "epd\t\t\tRun EPD Testsuite in batch\n"
                    "eval\t\t\tPrint static evaluation for current position\n"
                    "loadfen\t\t\tLoads FEN position from file\n"
                    "perf\t\t\tRun move generator performance test\n"
                    "perft\t\t\tCalculates legal moves up to a certain depth\n"
                    "quies\t\t\tReturns the result and PV from a call to Quiesce\n"
                    "quit\t\t\tQuits the program\n"
                    "setboard\t\tLoads a FEN string\n"
                    "tab\t\t\tDisplays board\n"
                    "uci\t\t\tInitializes uci protocol mode\n"
                    "undo\t\t\tTakes back one half move\n"
                    "xboard\t\t\tInitializes xboard protocol mode\n\n")
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("help")
            e.expect(re.escape(expected + PROMPT))
            self.assertIn((PROMPT + expected + PROMPT).encode(), e.out)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


class Hash(unittest.TestCase):
    def start_key(self):
        with engine.Engine(files={"config.dat": "LOGGING yes\n"}) as e:
            e.expect(PROMPT)
            e.send("hash")
            key = e.expect(r"([0-9A-F]+)\n").group(1)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            # On the screen only.
            self.assertNotIn(key, e.file("zorbel.log").replace(b"hash\n", b""))
            return key

    def test_start_key_is_the_same_at_every_start(self):
        first = self.start_key()
        self.assertEqual(self.start_key(), first)
        self.assertFalse(first.startswith(b"0"))


class Loadfen(unittest.TestCase):
    def test_wrong_word_count(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("loadfen only_a_file")
            e.expect_message("Numero incorrecto de argumentos")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_missing_file_is_reported_on_the_error_stream(self):
        with engine.Engine(files={"config.dat": "LOGGING yes\n"}) as e:
            e.expect(PROMPT)
            e.send("loadfen missing.fen 1")
            e.expect(PROMPT)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertIn(b"No pude abrir fichero\n", e.err)
            self.assertNotIn(b"No pude", e.out)
            self.assertNotIn(b"No pude", e.file("zorbel.log"))


class Dispatch(unittest.TestCase):
    def test_words_of_other_tables_are_not_console_commands(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            for word in ("new", "Quit", "isready", "HELP"):
                e.send(word)
                e.expect_message("Illegal move: " + word)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


if __name__ == "__main__":
    engine.main()
