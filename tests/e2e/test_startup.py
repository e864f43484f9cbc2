"""Start-up, the settings file, the read step and the ways the program ends."""
import time
import unittest

import engine

PROMPT = "\rZorbel> "


SUMMARY = [
    "HASH_SIZE: 524288 entries / 8.00 MB",
    "PAWN_HASH_SIZE: 131072 entries / 3.00 MB",
    "ECACHE_SIZE: 32768 entries / 0.50 MB",
    "EGTB_PATH: ",
    "RMARGIN: -900",
    "USE_BOOK: yes",
    "Trying to open libro... Not found",
    "BOOK_RANDOM: yes",
    "",
    "",
    'Type "help" for a list of available commands.',
]


class StartUp(unittest.TestCase):
    def test_quit_in_an_empty_directory(self):
        with engine.Engine() as e:
            e.expect_line("Couldn't find config.dat file. Using defaults.")
            e.expect(PROMPT)
            e.send("quit")
            e.expect_line("Bye!")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertFalse(e.exists("zorbel.pgn"))
            self.assertFalse(e.exists("zorbel.log"))

    def test_comment_only_settings_give_the_summary_in_order(self):
        with engine.Engine(files={"config.dat": "#x\n"}) as e:
            e.expect(PROMPT)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            text = e.out.decode("latin-1")
            start = text.index(SUMMARY[0])
            block = text[start:].split("\n")[:len(SUMMARY)]
            self.assertEqual(block, SUMMARY)
            self.assertNotIn("Couldn't find", text)
            self.assertTrue(e.exists("zorbel.pgn"))

    def test_upper_case_settings_file_name(self):
        with engine.Engine(files={"CONFIG.DAT": "RESIGN_MARGIN -500\n"}) as e:
            e.expect_line("RMARGIN: -500")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_overlong_settings_line_stops_the_reading(self):
        config = "RESIGN_MARGIN -300\n" + "x" * 600 + "\nRESIGN_MARGIN -100\n"
        with engine.Engine(files={"config.dat": config}) as e:
            e.expect_line("Error!!! (Line exceeds maximum legnth)")
            e.expect_line("RMARGIN: -300")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_book_index_found(self):
        files = {"config.dat": "BOOK_FILE mybook\n", "mybook.ind": "index"}
        with engine.Engine(files=files) as e:
            e.expect_line("Trying to open mybook... Found")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


class ReadStep(unittest.TestCase):
    def test_unknown_word_is_an_illegal_move(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("foo")
            e.expect_message("Illegal move: foo")
            e.send("Quit")
            e.expect_message("Illegal move: Quit")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_blank_lines_are_skipped(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("")
            e.expect(PROMPT)
            e.send("   ")
            e.expect(PROMPT)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertNotIn(b"Illegal move", e.out)

    def test_carriage_return_line_feed_input(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("foo\r")
            e.expect_message("Illegal move: foo")
            # The carriage return and the line feed in two reads.
            e.send_raw("bar\r")
            time.sleep(0.2)
            e.send_raw("\n")
            e.expect_message("Illegal move: bar")
            e.send("quit\r")
            e.expect_line("Bye!")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertNotIn(b"foo\r", e.out)

    def test_overlong_input_line_is_cut(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("y" * 5000)
            e.expect_message("Illegal move: " + "y" * 4095)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_question_mark_without_a_search_plays_nothing(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("hash")
            key = e.expect(r"([0-9A-F]+)\r?\n").group(1)
            e.send("?")
            e.expect(PROMPT)
            e.send("hash")
            self.assertEqual(e.expect(r"([0-9A-F]+)\r?\n").group(1), key)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertNotIn(b"move ", e.out)


class UciBranch(unittest.TestCase):
    def test_unknown_words_and_blank_lines_are_dropped_silently(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("uci")
            e.expect(r"uciok\n")
            for line in ("register later", "", "?", "e2e4"):
                e.send(line)
            e.send("isready")
            rest = e.expect(r"readyok\n")
            self.assertEqual(e.out[e.out.index(b"uciok\n") + 7:rest.start()], b"")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


class Ending(unittest.TestCase):
    def test_end_of_input_ends_the_program(self):
        # End of input reads as "quit": the program ends without waiting for
        # more. The wait is generous: the suite also runs under the
        # sanitizers and beside xboard games.
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.close_input()
            self.assertEqual(e.wait_exit(10), 1)
            self.assertIn(b"\nBye!\n", e.out)

    def test_end_of_input_after_a_line_without_feed(self):
        with engine.Engine(stdin_data="foo") as e:
            self.assertEqual(e.wait_exit(5), 1)
            self.assertIn(b"Illegal move: foo\n", e.out)
            self.assertTrue(e.out.endswith(b"\nBye!\n"))

    def test_end_of_input_closes_the_log(self):
        with engine.Engine(files={"config.dat": "LOGGING on\n"}, stdin_data="foo\n") as e:
            self.assertEqual(e.wait_exit(5), 1)
            self.assertTrue(e.file("zorbel.log").endswith(b"\nBye!\n"))


class Logging(unittest.TestCase):
    def test_log_holds_prompts_input_lines_and_messages(self):
        with engine.Engine(files={"config.dat": "LOGGING yes\n"}) as e:
            e.expect(PROMPT)
            e.send("e2e4 100%s")
            e.expect_message("Illegal move: 100%s")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            log = e.file("zorbel.log")
            self.assertIn(b"HASH_SIZE: 524288 entries / 8.00 MB\n", log)
            self.assertIn(b"\rZorbel> e2e4 100%s\n\rZorbel> Illegal move: 100%s\n", log)
            self.assertIn(b"\rZorbel> quit\n\nBye!\n", log)

    def test_logging_no_and_repeated_logging(self):
        with engine.Engine(files={"config.dat": "LOGGING no\n"}) as e:
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertFalse(e.exists("zorbel.log"))
        with engine.Engine(files={"config.dat": "LOGGING yes\nLOGGING yes\n"}) as e:
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            log = e.file("zorbel.log")
            self.assertEqual(log.count(b"ECACHE_SIZE: "), 1)
            self.assertIn(b"quit\n", log)


class BatchFile(unittest.TestCase):
    def test_batch_lines_run_before_standard_input(self):
        files = {"config.dat": "BATCH_FILE first.txt\nBATCH_FILE cmds.txt\n",
                 "first.txt": "never\n", "cmds.txt": "alpha\r\nbeta\r\ngamma"}
        with engine.Engine(files=files) as e:
            e.expect_message("Illegal move: alpha")
            e.expect_message("Illegal move: beta")
            e.expect_message("Illegal move: gamma")
            e.send("delta")
            e.expect_message("Illegal move: delta")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            self.assertNotIn(b"never", e.out)


if __name__ == "__main__":
    engine.main()
