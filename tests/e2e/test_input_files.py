"""Input files that are no regular file: a FIFO without a writer given to
every command that reads a file, and as the batch file, is refused at once
with a message and the engine goes on; the book stays as it was."""
import os
import shutil
import tempfile
import unittest

import engine
from book_tools import CONSOLE, admin, book_bytes, enter

REFUSED = b"Error: fifo is not a regular file\n"


class FifoInput(unittest.TestCase):
    def start(self, files=None, fifos=("fifo",)):
        """An engine in a directory that holds FIFOs (fifo by default), no
        writer, from before its start."""
        directory = tempfile.mkdtemp(prefix="zorbel-e2e-")
        self.addCleanup(shutil.rmtree, directory, True)
        for name in fifos:
            os.mkfifo(os.path.join(directory, name))
        e = engine.Engine(files=files, directory=directory)
        self.addCleanup(e.close)
        return e

    def test_book_commands(self):
        for line in ["build fifo", "build fifo 30 w 10", "import fifo", "import fifo 40",
                     "import fifo -1line", "import fifo -beowulf", "import fifo -fbk",
                     "cap fifo"]:
            with self.subTest(line=line):
                e = self.start()
                enter(e)
                before = book_bytes(e.dir)
                out = admin(e, line)
                self.assertTrue(out.endswith(REFUSED), out)
                self.assertNotIn(b"Book creation finished.", out)
                self.assertNotIn(b"Done.", out)
                self.assertEqual(book_bytes(e.dir), before)
                # The engine still answers.
                self.assertIn(b"num_entries", admin(e, "stats"))

    def test_console_commands(self):
        for line in ["epd fifo", "loadfen fifo 1"]:
            with self.subTest(line=line):
                e = self.start()
                e.expect(CONSOLE)
                e.send(line)
                e.expect(REFUSED)
                # The engine still answers.
                e.send("tab")
                e.expect(r"8  \|")

    def test_batch_file(self):
        e = self.start(files={"config.dat": "BATCH_FILE fifo\n"})
        e.expect(REFUSED)
        e.expect(CONSOLE)
        self.assertIn(b"8  |", e.reply("tab"))
        e.send("quit")
        self.assertEqual(e.wait_exit(10), 1)

    def test_start_up_files(self):
        # A settings file that is a FIFO is passed over; a book index that is
        # one leaves the book off.
        for fifos, files, expected in [
                (("config.dat",), None,
                 b"Error: config.dat is not a regular file\n"
                 b"Couldn't find config.dat file. Using defaults.\n"),
                (("libro.ind",), {"config.dat": "USE_BOOK yes\n"},
                 b"Trying to open libro... Not found\n")]:
            with self.subTest(fifos=fifos):
                e = self.start(files=files, fifos=fifos)
                e.expect(expected)
                e.expect(CONSOLE)
                self.assertIn(b"8  |", e.reply("tab"))


if __name__ == "__main__":
    engine.main()
