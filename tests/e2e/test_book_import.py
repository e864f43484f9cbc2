"""The book-administration commands "import" and "cap", one line at a time:
a .fbk tree and the one whose illegal move ends the program, a beowulf pair
imported twice, one game per line with its unreadable word in the log or,
without one, on the screen, a PGN file to a ply limit, EPD analysis in the
verbose probe, the user's position kept by every kind of import, and the
command lines."""
import os
import unittest

import engine
from book_tools import ADMIN, CONSOLE, START, admin, enter, wait_err

FIXTURES = os.path.join(engine.FIXTURES, "book")


def fixture(path):
    with open(os.path.join(FIXTURES, path), "rb") as f:
        return f.read()


def probe_line(field, value):
    """A line of the verbose probe's search data, as "\\tce:    %5d"."""
    return ("\t%-6s %5d" % (field + ":", value)).encode("latin-1")


class Import(unittest.TestCase):
    def test_fbk_tree(self):
        with engine.Engine(files={"tree.fbk": b"\x0c\x1c\xf4\x24"}) as e:
            enter(e)
            self.assertEqual(admin(e, "import tree.fbk -fbk 30"), b"maxply set to: 30\n")
            # Back at the start position: the listing is the book's first move.
            self.assertEqual(admin(e, "probe"), b"\t\n\t100.00 %  e4 \n\n\n")
            admin(e, "e4")
            self.assertEqual(admin(e, "probe"), b"\t\n\t100.00 %  e5 \n\n\n")

    def test_fbk_illegal_move_ends_the_program(self):
        # e2e5 at once; and after a line of e4 e5, whose moves are kept.
        for data, listing in [(b"\x0c\x24", b"\n\tNo book moves available\n\n\n"),
                              (b"\x0c\x1c\xf4\x24\x0c\x24", b"\t\n\t100.00 %  e4 \n\n\n")]:
            with engine.Engine(files={"bad.fbk": data}) as e:
                enter(e)
                diagram = admin(e, "tab")
                e.send("import bad.fbk -fbk")
                self.assertEqual(e.wait_exit(10), 1)
                out = e.out[e.pos:]
                self.assertEqual(out, b"Error reading move: e2e5\n" + diagram + b"\n\nBye!\n")
                with engine.Engine(directory=e.dir) as again:
                    enter(again)
                    self.assertEqual(admin(again, "probe"), listing)

    def test_beowulf_pair_imported_twice(self):
        files = {"book.txt": START + "\ne4{120} d4{80}\n"}
        with engine.Engine(files=files) as e:
            enter(e)
            for _ in range(2):
                self.assertEqual(admin(e, "import book.txt -beowulf"),
                                 b"\rFinished parsing EPD record 1\nDone.\n")
                # The counts are the wins alone: 120 and 80 share 60 and 40.
                self.assertEqual(admin(e, "probe"),
                                 b"\t\n\t 60.00 %  e4 \n\t 40.00 %  d4 \n\n\n")
                self.assertIn(b"white wins:   120 (100.00%)", admin(e, "probe e4"))

    def test_one_game_per_line(self):
        detail = b"Error parsing move: '1-0' at line 1.e4 e5 2.Nf3! 1-0\n"
        # With a log the details are there; without one, on the screen.
        for config, out in [
                ("LOGGING yes\n",
                 b"WARNING! File contained 1 error(s). See zorbel.log for details\n"),
                (None, detail + b"WARNING! File contained 1 error(s). See above for details\n")]:
            files = {"games.txt": "1.e4 e5 2.Nf3! 1-0\n"}
            if config:
                files["config.dat"] = config
            with self.subTest(config=config), engine.Engine(files=files) as e:
                enter(e)
                self.assertEqual(admin(e, "import games.txt -1line"), out)
                admin(e, "setboard " + START)
                admin(e, "e4")
                admin(e, "e5")
                self.assertIn(b"\n\tGOOD MOVE\t\tNONE\n", admin(e, "probe Nf3"))
                if config:
                    log = e.file("zorbel.log")
                    self.assertEqual(log.count(b"Error parsing move:"), 1)
                    self.assertIn(detail, log)
                else:
                    self.assertFalse(e.exists("zorbel.log"))

    def test_pgn_to_a_ply_limit(self):
        files = {"more.pgn": fixture(os.path.join("import", "long_game.pgn"))}
        with engine.Engine(files=files) as e:
            enter(e)
            self.assertEqual(admin(e, "import more.pgn 40"), b"maxply set to: 40\n\nDone.\n")
            self.assertIn(b"\tnum_entries:       39\n", admin(e, "stats"))
            # A second import of the same game adds its result once more.
            admin(e, "import more.pgn 40")
            admin(e, "setboard " + START)
            self.assertIn(b"black wins:     2 (100.00%)", admin(e, "probe d4"))

    def test_cap_analysis(self):
        files = {"a.epd": START.rsplit(" ", 2)[0] + " acd 12; ce 25; pv e4 e5;\n",
                 "deeper.epd": START.rsplit(" ", 2)[0] + " acd 14; ce -3; pv e4;\n",
                 "shallower.epd": START.rsplit(" ", 2)[0] + " acd 5; ce 80; pv e4;\n"}
        with engine.Engine(files=files) as e:
            enter(e)
            self.assertEqual(admin(e, "cap a.epd"), b"\rFinished parsing EPD record 1\nDone.\n")
            probe = admin(e, "probe e4")
            self.assertIn(probe_line("ce", 25), probe)
            self.assertIn(probe_line("depth", 12), probe)
            admin(e, "cap deeper.epd")
            admin(e, "cap shallower.epd")
            probe = admin(e, "probe e4")
            self.assertIn(probe_line("ce", -3), probe)
            self.assertIn(probe_line("depth", 14), probe)

    def test_every_import_keeps_the_position(self):
        # The user has played 1. d4 Nf6; each import plays its lines over it.
        pgn = b'[Result "1/2-1/2"]\n\n1. e4 e5 2. Nf3 Nc6 1/2-1/2\n'
        epd = START.rsplit(" ", 2)[0] + " acd 12; ce 25; pv e4 e5;\n"
        for line, files in [("import g.pgn", {"g.pgn": pgn}),
                            ("import g.txt -1line", {"g.txt": "1.e4 e5 2.Nf3 Nc6\n"}),
                            ("import b.txt -beowulf", {"b.txt": START + "\ne4{120} d4{80}\n"}),
                            ("import t.fbk -fbk", {"t.fbk": b"\x0c\x1c\xf4\x24"}),
                            ("cap a.epd", {"a.epd": epd})]:
            with self.subTest(line=line), engine.Engine(files=files) as e:
                enter(e)
                start = admin(e, "tab")
                admin(e, "d4")
                admin(e, "Nf6")
                board = admin(e, "tab")
                admin(e, line)
                self.assertEqual(admin(e, "tab"), board)
                # The game record is the user's too: its moves come back.
                admin(e, "undo")
                admin(e, "undo")
                self.assertEqual(admin(e, "tab"), start)
                self.assertNotIn(b"No book moves available", admin(e, "probe"))

    def test_command_lines(self):
        with engine.Engine() as e:
            enter(e)
            self.assertEqual(admin(e, "import"), b"")
            wait_err(e, "Error: PGN file name required\n")
            self.assertEqual(admin(e, "cap"), b"")
            self.assertEqual(admin(e, "import nosuch.pgn"), b"Error opening file\n")
            self.assertEqual(admin(e, "import nosuch.txt -beowulf"),
                             b"Error opening file 'nosuch.txt'\n")
            self.assertEqual(admin(e, "import nosuch.fbk -fbk"), b"Non existent .fbk file\n")
            self.assertEqual(admin(e, "cap nosuch.epd"), b"Error opening file\n")
            # The rest of the line is the command's: nothing of it runs.
            self.assertEqual(admin(e, "import nosuch.pgn 30 quit"),
                             b"maxply set to: 30\nmaxply set to: 0\nError opening file\n")
            e.send("quit")
            e.expect(CONSOLE)


if __name__ == "__main__":
    engine.main()
