"""The book-administration command "build": its command line, the known
answers of one game, the messages of a single-run build and what it leaves
behind, the book it leaves for the next session and the position it keeps,
where the details of faulty games go, builds that find nothing to store,
and the shared collection of real games end to end."""
import os
import re
import unittest

import engine

PROMPT = b"\rbook-admin> "
FIXTURES = os.path.join(engine.FIXTURES, "book", "build")
COLLECTION = os.path.join(engine.SHARED_DATA, "games.pgn")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


GAME = fixture("game_30_plies.pgn")
DRAWN = GAME.replace(b'[Result "1-0"]', b'[Result "1/2-1/2"]')


def leftovers(directory):
    """Run files ("file*.tmp") left in directory."""
    return sorted(name for name in os.listdir(directory) if re.match(r"file\d+\.tmp$", name))


class BookBuild(unittest.TestCase):
    def start_admin(self, e):
        """Enters book administration."""
        e.expect("\rZorbel> ")
        e.reply("badmin", prompt=PROMPT)

    def admin(self, e, line, timeout=10):
        return e.reply(line, prompt=PROMPT, timeout=timeout).decode("latin-1")

    def test_command_lines(self):
        with engine.Engine(files={"g.pgn": GAME}) as e:
            self.start_admin(e)
            for line, settings in [("build g.pgn", "maxply: 25, wpct: 20"),
                                   ("build g.pgn 30 w 10", "maxply: 30, wpct: 10"),
                                   ("build g.pgn w 10 30", "maxply: 30, wpct: 10")]:
                out = self.admin(e, line)
                self.assertTrue(out.startswith(settings + "\n"), out)
                self.assertIn("Book creation finished.\n", out)
            out = self.admin(e, "build nosuch.pgn")
            self.assertEqual(out, "maxply: 25, wpct: 20\nError opening file\n")

    def test_one_game_known_answers(self):
        for text, sorted_, rejected, entries, ratio in [(GAME, 12, 12, 12, "6.49"),
                                                       (DRAWN, 24, 0, 24, "12.97")]:
            with engine.Engine(files={"g.pgn": text}) as e:
                self.start_admin(e)
                out = self.admin(e, "build g.pgn")
                self.assertIn("Records sorted: %d. Rejected: %d\n" % (sorted_, rejected), out)
                stats = self.admin(e, "stats")
                self.assertIn("\tnum_entries: %8d\n" % entries, stats)
                self.assertIn("\tnum_pages:   %8d\n" % 1, stats)
                self.assertIn("\tfill ratio:  %8s %%\n" % ratio, stats)

    def test_single_run_messages_and_nothing_left(self):
        with engine.Engine(files={"g.pgn": GAME}) as e:
            self.start_admin(e)
            out = self.admin(e, "build g.pgn")
            self.assertEqual(out, "maxply: 25, wpct: 20\n"
                                  "\rFinished parsing GAME 1\n"
                                  "Merging temporary files...\n"
                                  "\nlast step..."
                                  "\n file1.tmp <-   file0.tmp"
                                  "\n\nMerge process finished. Records sorted: 12. Rejected: 12\n"
                                  "Bulk-loading B-tree from file1.tmp...\n"
                                  "Book creation finished.\n")
            self.assertEqual(leftovers(e.dir), [])
            # The new book is there for the next session.
            e.send("quit")
            e.expect("\rZorbel> ")
            e.send("quit")
            e.wait_exit(10)
            with engine.Engine(directory=e.dir) as again:
                self.start_admin(again)
                stats = self.admin(again, "stats")
                self.assertIn("\tnum_entries: %8d\n" % 12, stats)

    def test_probe_right_after_a_build(self):
        with engine.Engine(files={"g.pgn": DRAWN}) as e:
            self.start_admin(e)
            self.admin(e, "e4")
            board = self.admin(e, "tab")
            self.admin(e, "build g.pgn")
            # The user's position, with its book move, and its game record.
            self.assertEqual(self.admin(e, "tab"), board)
            self.assertEqual(self.admin(e, "probe"), "\t\n\t100.00 %  e5 \n\n\n")
            self.admin(e, "undo")
            self.assertEqual(self.admin(e, "probe"), "\t\n\t100.00 %  e4 \n\n\n")
            # It carries over to the console after quit.
            self.admin(e, "e4")
            e.send("quit")
            e.expect("\rZorbel> ")
            self.assertEqual(e.reply("tab").decode("latin-1"), board)

    def test_faulty_game_with_and_without_a_log(self):
        bad = b'[Result "0-1"]\n\n1. e4 Qxx9 0-1\n\n' + GAME
        detail = "Error parsing move: 'Qxx9' at line 1. e4 Qxx9 0-1\n"
        for config, where in [(None, "See above for details"),
                              ("LOGGING yes\n", "See zorbel.log for details")]:
            files = {"g.pgn": bad}
            if config:
                files["config.dat"] = config
            with self.subTest(config=config), engine.Engine(files=files) as e:
                self.start_admin(e)
                out = self.admin(e, "build g.pgn")
                self.assertIn("WARNING! PGN File contained 1 error(s). %s\n" % where, out)
                # The details are where the warning says.
                if config:
                    self.assertNotIn(detail, out)
                    self.assertIn(detail.encode(), e.file("zorbel.log"))
                else:
                    self.assertIn("\n" + detail, out)
                    self.assertFalse(e.exists("zorbel.log"))

    def test_nothing_to_store_leaves_the_book(self):
        with engine.Engine(files={"g.pgn": GAME, "empty.pgn": b"",
                                  "noise.bin": bytes(range(256)) * 16}) as e:
            self.start_admin(e)
            self.admin(e, "build g.pgn")
            stats = self.admin(e, "stats")
            self.assertIn("\tnum_entries: %8d\n" % 12, stats)
            for line, reason in [
                    ("build empty.pgn", "Error: empty.pgn holds no game move to store."),
                    ("build /dev/null", "Error: /dev/null is not a regular file\n"),
                    ("build noise.bin", "Error: noise.bin holds no game move to store."),
                    ("build libro.ind", "Error: libro.ind holds no game move to store."),
                    ("build g.pgn 0", "Error: a ply limit of 0 stores no position."),
                    ("build g.pgn 1", "Error: a ply limit of 1 stores no position.")]:
                with self.subTest(line=line):
                    before = (e.file("libro.ind"), e.file("libro.bin"))
                    out = self.admin(e, line)
                    self.assertIn(reason, out)
                    self.assertNotIn("Book creation finished.", out)
                    # The faulty lines of binary data are shown without
                    # their control characters.
                    self.assertIsNone(re.search(r"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]", out))
                    self.assertEqual((e.file("libro.ind"), e.file("libro.bin")), before)
                    self.assertEqual(self.admin(e, "stats"), stats)
                    self.assertEqual(leftovers(e.dir), [])

    def test_shared_collection(self):
        if not os.path.exists(COLLECTION):
            self.skipTest("no shared game collection at %s" % COLLECTION)
        with engine.Engine() as e:
            self.start_admin(e)
            out = self.admin(e, "build %s" % COLLECTION, timeout=300)
            self.assertIn("\rFinished parsing GAME 23086\n", out)
            self.assertIn("Book creation finished.\n", out)
            self.assertNotIn("WARNING!", out)
            sorted_ = int(re.search(r"Records sorted: (\d+)\.", out).group(1))
            stats = self.admin(e, "stats")
            self.assertIn("\tnum_entries: %8d\n" % sorted_, stats)
            self.assertEqual(leftovers(e.dir), [])
            # 1. e4 and 1. d4 are in the book of master games; no game opens 1. h4.
            self.admin(e, "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")
            probe = self.admin(e, "probe e4")
            self.assertNotIn("Position not in book", probe)
            self.assertNotIn("Position not in book", self.admin(e, "probe d4"))
            self.assertIn("Position not in book", self.admin(e, "probe h4"))


if __name__ == "__main__":
    engine.main()
