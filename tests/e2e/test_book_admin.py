"""Book administration at the console, one line at a time: entering and
leaving the mode, edit, probe, del, load, clear of a book that is missing,
damaged, read-only or in use, a record file without its index, journals of
other files, rebuilds, the listing of book moves and the help pages."""
import os
import re
import shutil
import struct
import tempfile
import unittest
import zlib

import engine
from book_tools import (ADMIN, CONSOLE, START, admin, book_bytes, edit, enter, unwritable,
                        wait_err, write_book)

with open(os.path.join(engine.FIXTURES, "book", "admin", "help_pages.txt"), "rb") as f:
    HELP = f.read()
PRESS = b"Press <Enter> to continue..."
PAGES = HELP.split(PRESS)


def verbose(white, black, draws, ce=0, depth=0, nag="NORMAL MOVE", learn="NONE"):
    """The verbose probe table of a record."""
    total = white + black + draws

    def share(n):
        return n * 100.0 / total if total else 0.0
    return ("\n\tSearch data\t\tStatistics\n\t-----------\t\t----------\n"
            "\n\tce:    %5d\t\twhite wins: %5d (%.2f%%)\n"
            "\tbm:    %5d\t\tblack wins: %5d (%.2f%%)\n"
            "\tdepth: %5d\t\tdraws:      %5d (%.2f%%)\n"
            "\t           \t\ttotal:      %5d\n"
            "\n\tNag status\t\tLearn info\n\t----------\t\t-----------\n"
            "\n\t%s\t\t%s\n\n" % (ce, white, share(white), 0, black, share(black), depth, draws,
                                  share(draws), total, nag, learn)).encode("latin-1")


class EnterAndLeave(unittest.TestCase):
    def test_empty_directory_makes_a_new_book(self):
        with engine.Engine() as e:
            out = enter(e)
            self.assertEqual(out, b"Setting page size to 185 entries\nDB opened correctly\n")
            self.assertEqual(wait_err(e, "libro\n"), ["Error reading database libro"])
            self.assertEqual(admin(e, "stats"),
                             b"\n\t*** DB stats ***\n\tnum_entries:        0\n"
                             b"\tnum_pages:          1\n\tfill ratio:      0.00 %\n\n")
            self.assertEqual(e.reply("quit"), b"DB closed.\n")
            self.assertEqual(len(e.file("libro.ind")), 3369)
            self.assertEqual(e.file("libro.bin"), b"\x04\x00\x00\x00")
            # Opened again, the book exists: no error, no new book.
            self.assertEqual(e.reply("badmin", prompt=ADMIN), b"DB opened correctly\n")
            self.assertEqual(e.err, b"Error reading database libro\n")
            # Leaving gives the search its tables back: the engine thinks.
            e.reply("quit")
            e.send("xboard")
            e.expect(b"done=1\r?\n")
            for line in ("new", "time 500", "otim 500", "go"):
                e.send(line)
            e.expect(rb"move [a-h][1-8][a-h][1-8]", timeout=60)

    def test_damaged_book_is_left_alone(self):
        files = {"libro.ind": b"\x00\xff\x00\xff" + b"x" * 60, "libro.bin": b"\x04\x00\x00\x00"}
        with engine.Engine(files=files) as e:
            e.expect(CONSOLE)
            out = e.reply("badmin")
            self.assertNotIn(b"DB opened", out)
            err = wait_err(e, "libro.ind")
            self.assertEqual(err[0], "Error reading database libro")
            self.assertIn("libro.ind", err[1])
            # Still the console, at its own prompt.
            self.assertEqual(e.reply("stats"), b"Illegal move: stats\n")
            for name, content in files.items():
                self.assertEqual(e.file(name), content)
            self.assertFalse(e.exists("libro.jnl"))

    def test_book_in_use_by_another_process(self):
        with engine.Engine() as first:
            enter(first)
            with engine.Engine(directory=first.dir) as second:
                second.expect(CONSOLE)
                self.assertEqual(second.reply("badmin"), b"")
                err = wait_err(second, "in use")
                self.assertEqual(err[0], "Error reading database libro")
                self.assertIn("in use", err[1])
                # The first lets go of it; now the second has it alone.
                admin(first, "load other")
                self.assertEqual(second.reply("badmin", prompt=ADMIN), b"DB opened correctly\n")
                self.assertEqual(admin(first, "load libro"), b"")
                err = wait_err(first, "in use")
                self.assertEqual(err[-2], "Error reading database libro")
                self.assertIn("in use", err[-1])
                self.assertEqual(admin(first, "stats"), b"No book is open.\n")


class Entries(unittest.TestCase):
    def test_edit_probe_and_delete(self):
        # With a log: "Ok" of edit goes to the screen only.
        with engine.Engine(files={"config.dat": "LOGGING yes\n"}) as e:
            enter(e)
            e.send("edit e4")
            e.expect(re.escape(b"white wins (0) ? "))
            self.assertEqual(admin(e, "4 2 2 0 0 ="),
                             b"black wins (0) ? draws (0) ? ce (0) ? acd (0) ? "
                             b"nag (NORMAL MOVE) ? Ok\n")
            self.assertEqual(admin(e, "probe e4"), verbose(4, 2, 2))
            # Six empty answers keep the record.
            e.send("edit e4")
            prompts = [b"white wins (4) ? ", b"black wins (2) ? ", b"draws (2) ? ",
                       b"ce (0) ? ", b"acd (0) ? ", b"nag (NORMAL MOVE) ? "]
            for prompt in prompts[:-1]:
                e.expect(re.escape(prompt))
                e.send("")
            e.expect(re.escape(prompts[-1]))
            self.assertEqual(admin(e, ""), b"Ok\n")
            self.assertEqual(admin(e, "probe e4"), verbose(4, 2, 2))
            self.assertEqual(admin(e, "del e4"), b"Ok\n")
            self.assertEqual(admin(e, "del e4"), b"Move not in book\n")
            for line in ("del xx", "del", "edit e5", "del e2e5"):
                self.assertEqual(admin(e, line), b"This command requires a legal move\n", line)
            self.assertEqual(admin(e, "probe e4"), b"Position not in book.\n")
            log = e.file("zorbel.log")
            self.assertIn(b"Move not in book\n", log)
            self.assertIn(b"nag (NORMAL MOVE) ? \rbook-admin> ", log)
            self.assertNotIn(b"? Ok", log)

    def test_answers_are_held_in_range(self):
        with engine.Engine() as e:
            enter(e)
            edit(e, "d4", "70000 -5 3 -99999 300 !")
            self.assertEqual(admin(e, "probe d4"),
                             verbose(65535, 0, 3, ce=-32768, depth=255, nag="GOOD MOVE"))
            # A record without games shows no share; "?" is a move to avoid.
            edit(e, "c4", "0 0 0 32767 0 ?")
            self.assertEqual(admin(e, "probe c4"), verbose(0, 0, 0, ce=32767, nag="AVOID MOVE"))
            self.assertEqual(admin(e, "stats").split(b"\n")[2], b"\tnum_entries:        2")

    def test_listing_in_probe_and_in_xboard_bk(self):
        listing = b"\t\n\t 50.00 %  e4 \n\t 30.00 %  d4 \n\t 20.00 %  c4 \n\n\n"
        with engine.Engine() as e:
            enter(e)
            edit(e, "c4", "0 0 1 0 0 =")   # weight 20
            edit(e, "e4", "30 0 0 0 0 =")  # 50
            edit(e, "d4", "10 0 0 0 0 =")  # 30
            self.assertEqual(admin(e, "probe"), listing)
            # A word that is no move lists the same.
            self.assertEqual(admin(e, "probe nonsense"), listing)
            # Walking the book: a move, its replies, undo, setboard, tab.
            admin(e, "e4")
            edit(e, "e5", "1 1 1 0 0 =")
            self.assertEqual(admin(e, "probe"), b"\t\n\t100.00 %  e5 \n\n\n")
            admin(e, "undo")
            self.assertEqual(admin(e, "probe"), listing)
            admin(e, "setboard 8/8/8/8/8/8/8/K6k w - - 0 1")
            self.assertEqual(admin(e, "probe"), b"\n\tNo book moves available\n\n\n")
            self.assertIn(b"|  R |", admin(e, "tab"))
            self.assertEqual(admin(e, "setboard " + START), b"")
            e.reply("quit")
            e.send("xboard")
            e.expect(b"done=1\r?\n")
            e.send("bk")
            e.send("ping 1")
            start = e.pos
            m = e.expect(b"pong 1\n")
            self.assertEqual(e.out[start:m.start()], listing)

    def test_commands_without_an_open_book(self):
        with engine.Engine() as e:
            enter(e)
            edit(e, "e4", "1 0 0 0 0 =")
            self.assertEqual(admin(e, "load"), b"")
            self.assertEqual(wait_err(e, "required")[-1], "Error: book file name required")
            self.assertEqual(admin(e, "load nosuch"), b"")
            err = wait_err(e, "nosuch.ind")
            self.assertEqual(err[-2], "Error reading database nosuch")
            self.assertIn("nosuch.ind", err[-1])
            self.assertFalse(e.exists("nosuch.ind"))
            for line in ("clear nags", "clear", "del e4", "edit e4", "probe e4", "stats"):
                self.assertEqual(admin(e, line), b"No book is open.\n", line)
            # The book named again is the one it was.
            self.assertEqual(admin(e, "load libro"), b"")
            self.assertEqual(admin(e, "probe e4"), verbose(1, 0, 0))
            self.assertEqual(e.reply("quit"), b"DB closed.\n")


# A book of two first moves and a reply, for the tests of its files.
SMALL = [[("e4", "5 1 2 0 0 ="), ("d4", "3 1 0 0 0 ="), "e4", ("e5", "1 3 0 0 0 =")]]
with open(os.path.join(engine.FIXTURES, "book", "build", "seven_games.pgn"), "rb") as f:
    SEVEN_GAMES = f.read()


def forged_journal(version, index_length, data_length, state=b""):
    """A journal header with valid checksums and no entries: of version 1
    (the lengths alone) or 2 (the lengths and the state of the files)."""
    head = struct.pack("<IIQQ", 0x4C4E4A5A, version, index_length, data_length) + state
    return head + struct.pack("<I", zlib.crc32(head))


# The state of an empty book: its 26-byte header and data_free.
EMPTY_STATE = bytes([0x00, 0xFF, 0x00, 0xFF, 0, 10, 12, 0, 0, 0, 0, 0, 0, 0, 0xB9, 0, 0, 0,
                     0x1A, 0, 0, 0, 0x29, 0x0D, 0, 0]) + struct.pack("<I", 4)


class BookFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zorbel-book-files-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_read_only_book_is_read_not_changed(self):
        write_book(self.dir, SMALL)
        with open(os.path.join(self.dir, "games.pgn"), "wb") as f:
            f.write(SEVEN_GAMES)
        before = book_bytes(self.dir)
        run, why = unwritable(self.dir)
        if run is None:
            self.skipTest(why)
        with engine.Engine(directory=self.dir, **run) as e:
            out = enter(e)
            self.assertIn(b"DB opened correctly\nThe book is read-only (", out)
            # Reading and walking work.
            self.assertEqual(admin(e, "probe"), b"\t\n\t 55.00 %  e4 \n\t 45.00 %  d4 \n\n\n")
            self.assertEqual(admin(e, "stats").split(b"\n")[2], b"\tnum_entries:        3")
            admin(e, "e4")
            self.assertEqual(admin(e, "probe"), b"\t\n\t100.00 %  e5 \n\n\n")
            self.assertIn(b"|  P |", admin(e, "tab"))
            admin(e, "undo")
            self.assertIn(b"white wins:     5", admin(e, "probe e4"))
            # Every change is refused with a message.
            for line in ("edit e4", "del e4", "clear nags"):
                self.assertEqual(admin(e, line), b"", line)
            err = wait_err(e, "libro.ind: the book is read-only", times=3)
            self.assertEqual(sum("libro.ind: the book is read-only" in line for line in err), 3,
                             err)
            for line in ("build games.pgn", "import games.pgn"):
                self.assertIn(b"Error: libro.ind: the book is read-only", admin(e, line), line)
            self.assertEqual(e.reply("quit"), b"DB closed.\n")
        self.assertEqual(book_bytes(self.dir), before)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "libro.jnl")))
        # With a journal beside it the book cannot be rolled back: refused.
        journal = forged_journal(2, len(before[0]), len(before[1]), before[0][:26] + before[1][:4])
        with open(os.path.join(self.dir, "libro.jnl"), "wb") as f:
            f.write(journal)
        with engine.Engine(directory=self.dir, **run) as e:
            e.expect(CONSOLE)
            self.assertEqual(e.reply("badmin"), b"")
            err = wait_err(e, "libro.jnl")
            self.assertEqual(err[0], "Error reading database libro")
            self.assertIn("read-only", err[1])
        self.assertEqual(book_bytes(self.dir), before)
        with open(os.path.join(self.dir, "libro.jnl"), "rb") as f:
            self.assertEqual(f.read(), journal)

    def test_record_file_without_index_is_refused(self):
        records = struct.pack("<I", 28) + bytes(24)
        with engine.Engine(files={"libro.bin": records}) as e:
            e.expect(CONSOLE)
            self.assertEqual(e.reply("badmin"), b"")
            err = wait_err(e, "missing")
            self.assertEqual(err, ["Error reading database libro",
                                   "libro.ind: the index file is missing beside the record "
                                   "file libro.bin"])
            # Still the console, and nothing made or changed.
            self.assertEqual(e.reply("stats"), b"Illegal move: stats\n")
            self.assertFalse(e.exists("libro.ind"))
            self.assertEqual(e.file("libro.bin"), records)

    def test_journal_of_other_files_is_not_applied(self):
        write_book(self.dir, SMALL)
        before = book_bytes(self.dir)
        for journal in (forged_journal(1, 3369, 4), forged_journal(2, 3369, 4, EMPTY_STATE)):
            with open(os.path.join(self.dir, "libro.jnl"), "wb") as f:
                f.write(journal)
            # Play searches: no candidate line of the book.
            with engine.Engine(directory=self.dir) as e:
                e.send("xboard")
                e.send("new")
                e.send("time 300")
                e.send("otim 300")
                e.send("go")
                m = e.expect(rb"(?m)^move ", timeout=60)
                self.assertNotIn(b"0 0 0 0", e.out[:m.start()])
                e.send("quit")
                e.wait_exit(10)
            self.assertEqual(book_bytes(self.dir), before)
            with engine.Engine(directory=self.dir) as e:
                e.expect(CONSOLE)
                self.assertEqual(e.reply("badmin"), b"")
                err = wait_err(e, "libro.jnl")
                self.assertEqual(err[0], "Error reading database libro")
                self.assertTrue(err[1].startswith("libro.jnl: journal of other files"), err)
            self.assertEqual(book_bytes(self.dir), before)
            with open(os.path.join(self.dir, "libro.jnl"), "rb") as f:
                self.assertEqual(f.read(), journal)

    def rebuild(self, games, builds=3):
        """Builds the book from games builds times in one directory; the
        index file's sizes."""
        with open(os.path.join(self.dir, "games.pgn"), "wb") as f:
            f.write(games)
        sizes = []
        for n in range(builds):
            with engine.Engine(directory=self.dir) as e:
                enter(e)
                out = admin(e, "build games.pgn")
                self.assertIn(b"Book creation finished.", out)
                e.reply("quit")
            sizes.append(os.path.getsize(os.path.join(self.dir, "libro.ind")))
        return sizes

    def test_rebuilds_keep_the_size_of_a_new_book(self):
        sizes = self.rebuild(SEVEN_GAMES)
        self.assertEqual(sizes, [sizes[0]] * 3)
        # One leaf for the seven games, behind the header.
        self.assertEqual(sizes[0], 26 + 3343)

    def test_rebuilds_of_real_games(self):
        path = os.path.join(engine.SHARED_DATA, "games.pgn")
        if not os.path.exists(path):
            self.skipTest("no shared data at " + engine.SHARED_DATA)
        with open(path, "rb") as f:
            data = f.read()
        starts = [m.start() for m in re.finditer(rb"\[Event ", data)]
        sizes = self.rebuild(data[:starts[600]])
        self.assertEqual(sizes, [sizes[0]] * 3)
        self.assertEqual((sizes[0] - 26) % 3343, 0)
        self.assertGreater(sizes[0], 20 * 3343)


class Help(unittest.TestCase):
    def test_three_pages_and_pending_input(self):
        with engine.Engine() as e:
            enter(e)
            start = e.pos
            e.send("help")
            m = e.expect(re.escape(PRESS))
            self.assertEqual(e.out[start:m.end()], PAGES[0] + PRESS)
            # Lines already typed when Enter is awaited are thrown away.
            e.send_raw(b"first\nsecond\nthird\n")
            start = e.pos
            m = e.expect(re.escape(PRESS))
            self.assertEqual(e.out[start:m.end()], PAGES[1] + PRESS)
            self.assertEqual(admin(e, ""), PAGES[2])
            self.assertEqual(admin(e, "stats").split(b"\n")[1], b"\t*** DB stats ***")
            self.assertNotIn(b"Illegal", e.out)

    def test_end_of_input_while_waiting_ends_as_quit(self):
        with engine.Engine() as e:
            enter(e)
            edit(e, "e4", "1 0 0 0 0 =")
            e.send("help")
            e.expect(re.escape(PRESS))
            e.close_input()
            self.assertEqual(e.wait_exit(10), 1)
            self.assertEqual(e.out.count(PRESS), 1)
            self.assertTrue(e.out.endswith(b"\nBye!\n"), e.out[-200:])
            self.assertFalse(e.exists("libro.jnl"))


if __name__ == "__main__":
    engine.main()
