"""Play from the book under xboard, UCI and at the console: the candidate
line and the book move, BOOK_WIDTH, BOOK_RANDOM and USE_BOOK, the budget of
three positions out of book, OwnBook and "Book file", the MultiPV line,
learning from a lost game, a book that cannot be written, two engines
learning into one book, and the random choice across starts and games
(elsewhere it is tested with fixed seeds in the unit tests, and the moves
are fixed by the books)."""
import os
import re
import time
import unittest

import engine
from book_tools import ADMIN, CONSOLE, admin, book_bytes, enter, unwritable, wait_err, write_book

# From the start position: e4 weighs 50, d4 30, c4 20.
WEIGHTED = [[("e4", "30 0 0 0 0 ="), ("d4", "10 0 0 0 0 ="), ("c4", "0 0 1 0 0 =")]]
CANDIDATES = "0 0 0 0 e4 (50.00 %) d4 (30.00 %) c4 (20.00 %) "
# A line of two white book moves: 1.e4 e5 2.Nf3.
LINE = [[("e4", "5 0 0 0 0 ="), "e4", "e5", ("Nf3", "5 0 0 0 0 =")]]
OUT_OF_BOOK = ["rnbqkbnr/pppppppp/8/8/8/P7/1PPPPPPP/RNBQKBNR w KQkq - 0 1",
               "rnbqkbnr/pppppppp/8/8/8/7P/PPPPPPP1/RNBQKBNR w KQkq - 0 1",
               "rnbqkbnr/pppppppp/8/8/8/1P6/P1PPPPPP/RNBQKBNR w KQkq - 0 1"]
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def xboard(directory, config=None, **run):
    files = {"config.dat": config} if config is not None else None
    e = engine.Engine(directory=directory, files=files, **run)
    e.send("xboard")
    e.expect(b"done=1\r?\n")
    return e


def engine_move(e, *lines):
    """Sends the lines (the last one starts the engine) and returns what it
    printed up to its move, and the move. The opponent's book notes of
    "otim" are left out."""
    for line in lines:
        e.send(line)
    start = e.pos
    m = e.expect(rb"(?m)^move ([a-h][1-8][a-h][1-8][qrbn]?) ?\r?$", timeout=60)
    out = e.out[start:m.start()].decode("latin-1")
    out = re.sub(r"(?m)^Opponent is in book\.\.\. ply: \d+\n", "", out)
    return out, m.group(1).decode()


class Scratch(unittest.TestCase):
    def setUp(self):
        import tempfile
        self.dir = tempfile.mkdtemp(prefix="zorbel-book-play-")

    def tearDown(self):
        import shutil
        shutil.rmtree(self.dir, ignore_errors=True)

    def config(self, *lines):
        return "".join(line + "\n" for line in lines)


class XboardPlay(Scratch):
    def test_book_moves_are_played_at_once_and_recorded(self):
        write_book(self.dir, WEIGHTED)
        with xboard(self.dir) as e:
            e.send("post")
            e.send("hard")
            out, move = engine_move(e, "new", "time 6000", "otim 6000", "go")
            # The candidates alone, no thinking line: a move from the book.
            self.assertEqual(out, CANDIDATES + "\n")
            self.assertIn(move, ("e2e4", "d2d4", "c2c4"))
            # A move chosen among several is marked: no pondering after it.
            self.assertNotIn("Pondering", e.sync(1))
            # After a searched move the engine ponders again.
            engine_move(e, "time 6000", "otim 6000", "g8f6")
            e.expect(b"Pondering: ", timeout=30)

    def test_book_marks_in_the_game_record(self):
        write_book(self.dir, LINE)
        with xboard(self.dir, self.config("LOGGING no")) as e:
            out, move = engine_move(e, "new", "time 6000", "otim 6000", "go")
            self.assertEqual((move, out.strip()), ("e2e4", "0 0 0 0 e4 (100.00 %)"))
            e.send("time 6000")
            e.send("otim 5990")
            e.expect_line("Opponent is in book... ply: 1")
            out, move = engine_move(e, "e7e5")
            self.assertEqual((move, out.strip()), ("g1f3", "0 0 0 0 Cg1-f3 (100.00 %)"))
            out, move = engine_move(e, "time 6000", "otim 5000", "b8c6")
            self.assertNotIn("0 0 0 0", out)
            e.send("result 1/2-1/2 {agreed}")
            e.sync(1)
        with open(os.path.join(self.dir, "zorbel.pgn"), encoding="latin-1") as f:
            pgn = f.read()
        self.assertIn('[WhiteLastBkMove "2"]', pgn)
        self.assertIn('[BlackLastBkMove "1"]', pgn)
        # Book moves carry no search comment, the searched move does.
        self.assertRegex(pgn, r"1\. e4 e5 2\. Nf3 Nc6 3\. \S+ \{\d+ [-+]?[\d.M]+ [\d:]+\}")

    def test_width_one_random_off_and_book_off(self):
        # BOOK_WIDTH 1: always the heaviest, alone.
        write_book(self.dir, [WEIGHTED[0] + [("a3", "1 0 0 0 0 ="), ("h3", "1 0 0 0 0 =")]])
        with xboard(self.dir, self.config("BOOK_WIDTH 1")) as e:
            for n in range(3):
                out, move = engine_move(e, "new", "time 6000", "otim 6000", "go")
                self.assertEqual((move, out.strip()), ("e2e4", "0 0 0 0 e4 (100.00 %)"))
        # BOOK_RANDOM no: a search over the book moves only.
        with engine.Engine(directory=self.dir) as e:
            enter(e)
            for m in ("e4", "d4", "c4"):
                admin(e, "del " + m)
        with xboard(self.dir, self.config("BOOK_RANDOM no")) as e:
            e.send("post")
            out, move = engine_move(e, "new", "time 300", "otim 300", "go")
            self.assertNotIn("0 0 0 0", out)
            self.assertIn(move, ("a2a3", "h2h3"))
            # While it plays, the book is shared: administration must wait.
            with engine.Engine(directory=self.dir) as other:
                other.expect(CONSOLE)
                other.reply("badmin")
                self.assertIn("in use", wait_err(other, "in use")[-1])
        # USE_BOOK no: the book is never opened, so another process may
        # take it alone while the engine plays.
        with xboard(self.dir, self.config("USE_BOOK no")) as e:
            out, move = engine_move(e, "new", "time 300", "otim 300", "go")
            self.assertNotIn("0 0 0 0", out)
            with engine.Engine(directory=self.dir) as other:
                other.expect(CONSOLE)
                self.assertEqual(other.reply("badmin", prompt=ADMIN), b"DB opened correctly\n")

    def test_three_positions_out_of_book_close_it_until_new(self):
        write_book(self.dir, [[("e4", "5 0 0 0 0 =")]])
        with xboard(self.dir) as e:
            out, move = engine_move(e, "new", "time 300", "otim 300", "go")
            self.assertEqual(move, "e2e4")
            for fen in OUT_OF_BOOK:
                out, move = engine_move(e, "force", "setboard " + fen, "time 300", "otim 300",
                                        "go")
                self.assertNotIn("0 0 0 0", out)
            # Back at the start of the book, in the same game: closed.
            out, move = engine_move(e, "force", "setboard " + START, "time 300", "otim 300", "go")
            self.assertNotIn("0 0 0 0", out)
            # A new game opens it again.
            out, move = engine_move(e, "new", "time 300", "otim 300", "go")
            self.assertEqual((move, out.strip()), ("e2e4", "0 0 0 0 e4 (100.00 %)"))


class ConsoleAndUci(Scratch):
    def test_console_analysis_shows_the_book_choice(self):
        write_book(self.dir, WEIGHTED)
        with engine.Engine(directory=self.dir) as e:
            e.expect(CONSOLE)
            e.send("analyze")
            e.expect(re.escape(CANDIDATES + "\n"))
            self.assertEqual(e.reply("exit"), b"")

    def test_own_book_and_book_file_options(self):
        write_book(self.dir, [[("g4", "5 0 0 0 0 =")]])
        write_book(self.dir, [[("b3", "5 0 0 0 0 =")]], name="other")
        with engine.Engine(directory=self.dir,
                           files={"config.dat": "LOGGING yes\nCOORD_MODE yes\n"}) as e:
            e.send("uci")
            e.expect_line("uciok")
            e.send("position startpos")
            e.send("go movetime 300")
            e.expect_line("0 0 0 0 g2g4 (100.00 %) ")
            e.expect(rb"(?m)^bestmove g2g4 ?\r?$")
            e.send("setoption name OwnBook value false")
            e.send("go movetime 300")
            start = e.pos
            m = e.expect(rb"(?m)^bestmove (\S+)", timeout=30)
            self.assertNotIn(b"0 0 0 0", e.out[start:m.start()])
            self.assertNotEqual(m.group(1), b"g2g4")
            e.send("setoption name OwnBook value true")
            e.send("setoption name Book file value other")
            e.send("go movetime 300")
            e.expect_line("0 0 0 0 b2b3 (100.00 %) ")
            e.expect(rb"(?m)^bestmove b2b3 ?\r?$")
            # The MultiPV pick: no leading zeros, through the log too.
            e.send("setoption name MultiPV value 2")
            e.send("go movetime 300")
            e.expect_line("b2b3 (100.00 %) ")
            e.expect(rb"(?m)^bestmove b2b3 ?\r?$")
            e.send("quit")
            e.wait_exit(10)
        with open(os.path.join(self.dir, "zorbel.log"), encoding="latin-1") as f:
            log = f.read()
        self.assertIn("Setting own book... other\n", log)
        self.assertIn("\nb2b3 (100.00 %) \n", log)


def learning_book(directory):
    """White: e4 and d4 (one of them is chosen among several); black's
    replies to 1.e4 and 1.d4."""
    write_book(directory, [
        [("e4", "10 2 3 0 0 ="), ("d4", "10 2 3 0 0 ="), "e4", ("e5", "4 3 2 0 0 =")],
        ["d4", ("d5", "4 3 2 0 0 =")],
    ])


class Learning(Scratch):
    def lost_game(self, config, result, after_result=None, **run):
        """The engine plays white from the book, the opponent answers from its
        book twice (fast replies), the game ends with result (after_result,
        when given, is called with the engine right after it). Returns the
        moves."""
        with xboard(self.dir, config, **run) as e:
            out, first = engine_move(e, "new", "time 6000", "otim 6000", "go")
            self.assertIn(first, ("e2e4", "d2d4"))
            reply = {"e2e4": "e7e5", "d2d4": "d7d5"}[first]
            e.send("time 6000")
            e.send("otim 5990")
            e.expect_line("Opponent is in book... ply: 1")
            out, second = engine_move(e, reply)
            e.send("time 5900")
            e.send("otim 5980")
            e.expect_line("Opponent is in book... ply: 3")
            e.send("g8f6")
            e.expect(rb"(?m)^move ")
            e.send("result %s {the end}" % result)
            if after_result is not None:
                after_result(e)
            e.sync(1)
            # The lesson survives a kill right after the game.
            e.proc.kill()
            e.proc.wait()
        return first, reply, second

    def book_files(self):
        return book_bytes(self.dir)

    def test_a_lost_game_marks_the_choice_and_credits_the_replies(self):
        learning_book(self.dir)
        first, reply, second = self.lost_game(self.config("LOGGING no"), "0-1")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "libro.jnl")))
        other = {"e2e4": "d2d4", "d2d4": "e2e4"}[first]
        with engine.Engine(directory=self.dir) as e:
            enter(e)
            out = admin(e, "probe " + first)
            self.assertIn(b"\n\tNORMAL MOVE\t\tAVOID MOVE\n", out)
            self.assertIn(b"white wins:    10", out)
            admin(e, first)
            # The first reply gained a black win; the engine's own move
            # was not credited; the second reply was, as a new entry.
            self.assertIn(b"black wins:     4", admin(e, "probe " + reply))
            admin(e, reply)
            self.assertEqual(admin(e, "probe " + second), b"Position not in book.\n")
            admin(e, second)
            out = admin(e, "probe g8f6")
            self.assertIn(b"black wins:     1", out)
            self.assertIn(b"total:          1", out)
            admin(e, "setboard " + START)
            e.reply("quit")
            # The move that lost is no book move any more.
            e.send("xboard")
            e.expect(b"done=1\r?\n")
            e.send("bk")
            self.assertEqual(e.sync(2), "\t\n\t100.00 %%  %s \n\n\n" % other[2:])

    def test_a_draw_and_learning_off_change_nothing(self):
        learning_book(self.dir)
        before = self.book_files()
        self.lost_game(self.config("LOGGING no"), "1/2-1/2")
        self.assertEqual(self.book_files(), before)
        self.lost_game(self.config("BOOK_LEARN no"), "0-1")
        self.assertEqual(self.book_files(), before)
        # The games are recorded all the same.
        with open(os.path.join(self.dir, "zorbel.pgn"), encoding="latin-1") as f:
            pgn = f.read()
        self.assertEqual(pgn.count("[Result "), 2)

    def test_a_book_shared_with_another_player_is_not_changed(self):
        learning_book(self.dir)
        before = self.book_files()
        def text(name):
            path = os.path.join(self.dir, name)
            if not os.path.exists(path):
                return ""
            with open(path, encoding="latin-1") as f:
                return f.read()

        def recorded_before_the_lesson(e):
            # While the lesson waits for the book, the game is already in
            # zorbel.pgn: a GUI that kills a slow engine loses no record.
            deadline = time.monotonic() + 10
            while "[Result " not in text("zorbel.pgn"):
                self.assertLess(time.monotonic(), deadline,
                                "no game recorded in zorbel.pgn within 10 s")
                time.sleep(0.01)
            self.assertNotIn("Book learning skipped", text("zorbel.log"))

        with xboard(self.dir) as holder:
            # Its listing opens the book, and the book stays open.
            holder.send("bk")
            holder.sync(1)
            self.lost_game(self.config("LOGGING yes"), "0-1", recorded_before_the_lesson)
        self.assertEqual(self.book_files(), before)
        with open(os.path.join(self.dir, "zorbel.log"), encoding="latin-1") as f:
            self.assertRegex(f.read(), r"Book learning skipped: .*in use")
        with open(os.path.join(self.dir, "zorbel.pgn"), encoding="latin-1") as f:
            self.assertEqual(f.read().count("[Result \"0-1\"]"), 1)

    def test_a_read_only_book_is_played_and_learns_nothing(self):
        learning_book(self.dir)
        before = self.book_files()
        run, why = unwritable(self.dir)
        if run is None:
            self.skipTest(why)
        self.lost_game(self.config("LOGGING yes"), "0-1", **run)
        self.assertEqual(self.book_files(), before)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "libro.jnl")))
        with open(os.path.join(self.dir, "zorbel.log"), encoding="latin-1") as f:
            log = f.read()
        # The first move came from the book; the lesson was skipped.
        self.assertRegex(log, r"0 0 0 0 [de]4 \(50\.00 %\) [de]4 \(50\.00 %\) ")
        self.assertIn("Book learning skipped: libro.ind: the book is read-only (", log)


# Eleven first moves for white, each with one reply for black: ten games
# each choose among several.
LINES = [("e4", "e5"), ("d4", "d5"), ("c4", "c5"), ("Nf3", "Nf6"), ("g3", "g6"), ("b3", "b6"),
         ("f4", "f5"), ("Nc3", "Nc6"), ("e3", "e6"), ("d3", "d6"), ("a3", "a6")]


class SharedBook(Scratch):
    def test_two_engines_on_one_book_learn_every_game(self):
        write_book(self.dir, [[(w, "5 0 0 0 0 ="), w, (b, "0 5 0 0 0 =")] for w, b in LINES])
        firsts = []
        with xboard(self.dir) as loser, xboard(self.dir) as winner:
            for game in range(10):
                # The loser opens from the book, the winner answers from it
                # and is still in book when the game ends.
                out, first = engine_move(loser, "new", "time 6000", "otim 6000", "go")
                self.assertIn("0 0 0 0 ", out)
                out, reply = engine_move(winner, "new", "time 6000", "otim 6000", first)
                self.assertIn("0 0 0 0 ", out)
                loser.send("force")
                loser.send(reply)
                # The winner is given the result first.
                winner.send("result 0-1 {Black wins}")
                winner.sync(game)
                loser.send("result 0-1 {Black wins}")
                loser.sync(game)
                firsts.append(first)
        # Ten games, ten lessons: every first move lost once, was marked and
        # was not played again.
        self.assertEqual(len(set(firsts)), 10, firsts)
        with engine.Engine(directory=self.dir) as e:
            enter(e)
            marked = [w for w, b in LINES
                      if b"\tNORMAL MOVE\t\tAVOID MOVE\n" in admin(e, "probe " + w)]
            self.assertEqual(len(marked), 10, (marked, firsts))
            self.assertEqual(len(admin(e, "probe").splitlines()), 4)


# From the start position: e4 weighs 50, d4 30, c4 20 (the WEIGHTED book).
SHARES = {"e2e4": 0.5, "d2d4": 0.3, "c2c4": 0.2}
# The chi-square value that two degrees of freedom exceed by chance 1 time in 100.
CHI_SQUARE_1_PERCENT = 9.210


def chi_square(moves):
    n = len(moves)
    return sum((moves.count(m) - n * p) ** 2 / (n * p) for m, p in SHARES.items())


class RandomChoice(Scratch):
    """The first book move follows the book's shares from one start to the
    next and from one game to the next. A sample that the test rejects is
    drawn once more: a choice that repeats fails both, chance alone both
    only 1 time in 10,000."""

    def passes(self, sample):
        for attempt in range(2):
            moves = sample()
            value = chi_square(moves)
            print("%s: %s, chi-square %.2f" % (self.id().split(".")[-1],
                                               {m: moves.count(m) for m in SHARES}, value))
            self.assertEqual(set(moves) - set(SHARES), set(), moves)
            if value < CHI_SQUARE_1_PERCENT:
                return
        self.fail("the first moves %r do not follow the shares %r" % (moves, SHARES))

    def test_thirty_starts_a_third_of_a_second_apart(self):
        write_book(self.dir, WEIGHTED)

        def sample():
            moves = []
            for n in range(30):
                started = time.monotonic()
                with xboard(self.dir) as e:
                    out, move = engine_move(e, "new", "time 6000", "otim 6000", "go")
                    moves.append(move)
                    e.send("quit")
                    e.wait_exit(10)
                time.sleep(max(0.0, 1 / 3 - (time.monotonic() - started)))
            return moves
        self.passes(sample)

    def test_thirty_new_games_in_one_process(self):
        write_book(self.dir, WEIGHTED)
        with xboard(self.dir) as e:
            def sample():
                moves = []
                for n in range(30):
                    out, move = engine_move(e, "new", "time 6000", "otim 6000", "go")
                    moves.append(move)
                    e.send("result 1/2-1/2 {agreed}")
                return moves
            self.passes(sample)


if __name__ == "__main__":
    engine.main()
