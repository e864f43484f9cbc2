"""The xboard dialect, driven one line at a time as an interface does."""
import re
import shutil
import tempfile
import unittest

import engine
from book_tools import admin, enter, write_book

FEATURES = ('feature ping=1 setboard=1 time=1 draw=0 sigint=0 sigterm=0 reuse=1 '
            'analyze=1 myname="Zorbel v1.59 (Conservador)" variants="normal" colors=1 '
            'ics=1 name=1 done=1')
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"


def start(files=None):
    e = engine.Engine(files=files)
    e.send("xboard")
    # The console prompt stands before the first feature line.
    e.expect(b"feature done=0\r?\n")
    e.expect_line(FEATURES)
    return e


class Negotiation(unittest.TestCase):
    def test_features_ping_and_no_prompt(self):
        with engine.Engine() as e:
            e.send("xboard")
            # The blank line between the two feature lines is part of it.
            e.expect(b"feature done=0\r?\n\r?\n" + re.escape(FEATURES.encode()) + b"\r?\n")
            e.send("ping 7")
            e.expect_line("pong 7")
            e.send("protover 2")
            e.send("accepted setboard")
            e.send("random")
            self.assertNotIn("Zorbel>", e.sync(8))

    def test_ping_at_line_end_takes_the_next_line(self):
        with start() as e:
            e.send("ping")
            e.send("12 more")
            e.expect_line("pong 12")
            # "more" is the next command on that line, and no move.
            e.expect_line("Error (unknown command): more")

    def test_unknown_words_are_not_refused_moves(self):
        # xboard reads "Illegal move" as the refusal of the move it sent:
        # only words written like moves get it. Either answer drops the
        # rest of the line.
        cases = [("st 60", "Error (unknown command): st"),
                 ("hint", "Error (unknown command): hint"),
                 ("Nf9", "Error (unknown command): Nf9"),
                 ("e2e5", "Illegal move: e2e5"),
                 ("O-O", "Illegal move: O-O"),
                 ("exd5+", "Illegal move: exd5+"),
                 ("e7e8q", "Illegal move: e7e8q")]
        with start() as e:
            e.send("force")
            for n, (line, answer) in enumerate(cases):
                e.send(line)
                self.assertEqual(e.sync(n).strip(), answer)
            # The words after an unknown one are dropped, not played.
            e.send("foo e2e4")
            e.send("e7e5")
            self.assertEqual(e.sync(50).split(),
                             "Error (unknown command): foo Illegal move: e7e5".split())

    def test_ignored_words_consume_their_line(self):
        with start() as e:
            e.send("computer e2e4")
            e.send("rating 2000 1800")
            self.assertEqual(e.sync(1).strip(), "")


class Clocks(unittest.TestCase):
    def test_opponent_in_book_at_first_otim(self):
        with start() as e:
            e.send("new")
            e.send("otim 30000")
            e.expect_line("Opponent is in book... ply: 0")

    def test_book_run_of_fast_replies(self):
        # Replies within 0.49 s extend the run by two plies; one of 0.50 s
        # ends it for the game.
        with start() as e:
            e.send("new")
            e.send("force")
            e.send("otim 30000")
            e.expect_line("Opponent is in book... ply: 0")
            e.send("e2e4")
            e.send("e7e5")
            e.send("otim 29951")
            e.expect_line("Opponent is in book... ply: 2")
            e.send("g1f3")
            e.send("b8c6")
            e.send("otim 29901")
            e.send("f1c4")
            e.send("g8f6")
            e.send("otim 29900")
            self.assertNotIn("Opponent is in book", e.sync(1))

    def test_a_reply_must_be_fast_for_the_time_control(self):
        # Replies count as book replies only when they take under half a
        # second and under a tenth of the opponent's time per move: its
        # clock over the moves left to the control (40 without one) plus
        # the increment. The first reply always counts.
        cases = [
            # level, opponent clock at its first move, centiseconds its clock
            # loses at each reply (the reply less the increment), plies seen
            # in book
            ("0 0:10 0.1", 1000, [0, 10, 20, 5], [0]),        # 0.1-0.3 s: 35 per move
            ("40 5 0", 30000, [20, 20, 20, 20], [0, 2, 4, 6, 8]),
            ("0 5 0", 30000, [20, 49, 50, 10], [0, 2, 4]),     # 750 per move: 75
            ("0 1 0", 6000, [14, 15, 10], [0, 2]),            # 150 per move: 15
            # 2000 over the 39, 38, 37 moves left: 51, 52, 53 per move
            ("40 0:20 0", 2000, [5, 5, 6], [0, 2, 4]),
            ("0 0:20 0", 2000, [5], [0]),                      # 50 per move
            # Instant replies gain the increment; a 12.3 s reply is slow.
            ("0 5 12", 30000, [-1190, -1200, 30], [0, 2, 4]),
            # A clock that rose by more than the increment never counts.
            ("0 5 12", 30000, [-1300], [0]),
        ]
        moves = ["g1f3", "g8f6", "f3g1", "f6g8"] * 3
        for level, clock, losses, plies in cases:
            with self.subTest(level=level), start() as e:
                e.send("new")
                e.send("level " + level)
                e.send("force")
                # The engine plays black; the opponent's clock comes before
                # each of its moves, as the interface sends it.
                e.send("otim %d" % clock)
                for n, loss in enumerate(losses):
                    e.send(moves[2 * n])
                    e.send(moves[2 * n + 1])
                    clock -= loss
                    e.send("otim %d" % clock)
                seen = re.findall(r"Opponent is in book\.\.\. ply: (\d+)", e.sync(1))
                self.assertEqual([int(p) for p in seen], plies)

    def test_negative_clock_is_not_unlimited(self):
        # A negative "time" must not become an unlimited budget: the engine
        # still answers at once.
        with start() as e:
            e.send("new")
            e.send("level 0 1 0")
            e.send("force")
            e.send("e2e4")
            e.send("time -500")
            e.send("otim 6000")
            e.send("go")
            e.expect(r"move [a-h][1-8][a-h][1-8]", timeout=10)


class OpponentBookLearning(unittest.TestCase):
    """A lost game as black: learning credits the opponent's moves up to the
    last one seen answered from its book, and no further."""
    GAME = ["e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6"]
    WHITE_MOVES = ["e4", "Nf3", "Bb5", "Ba4"]

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zorbel-opponent-book-")
        write_book(self.dir, [[("d4", "1 0 0 0 0 =")]])

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def lose(self, level, clock, replies, increment):
        """Plays the game in force mode, the opponent's clock losing each
        reply (centiseconds) less the increment, and resigns it with 1-0."""
        with engine.Engine(directory=self.dir) as e:
            e.send("xboard")
            e.expect(b"done=1\r?\n")
            e.send("new")
            e.send("level " + level)
            e.send("force")
            for n, reply in enumerate(replies):
                e.send("otim %d" % clock)
                e.send(self.GAME[2 * n])
                e.send(self.GAME[2 * n + 1])
                clock -= reply - increment
            e.send("result 1-0 {Black resigns}")
            e.sync(1)
            e.send("quit")
            self.assertEqual(e.wait_exit(10), 1)

    def white_wins(self):
        """The white wins the book holds for each of white's moves."""
        wins = []
        with engine.Engine(directory=self.dir) as e:
            enter(e)
            for n, move in enumerate(self.WHITE_MOVES):
                m = re.search(rb"white wins: +(\d+)", admin(e, "probe " + move))
                wins.append(int(m.group(1)) if m else None)
                admin(e, self.GAME[2 * n])
                admin(e, self.GAME[2 * n + 1])
        return wins

    def test_fast_replies_at_a_fast_control_are_no_book(self):
        # 10 s + 0.1 s, replies in 0.1 to 0.3 s: only the first reply.
        self.lose("0 0:10 0.1", 1000, [10, 30, 20, 10], 10)
        self.assertEqual(self.white_wins(), [1, None, None, None])

    def test_fast_replies_at_a_slow_control_are_book(self):
        # 40 moves in 5 minutes, replies in 0.2 s: every reply, as before.
        self.lose("40 5 0", 30000, [20] * 4, 0)
        self.assertEqual(self.white_wins(), [1, 1, 1, 1])


class Play(unittest.TestCase):
    def test_mate_in_one_and_result(self):
        with start() as e:
            e.send("new")
            e.send("level 0 1 0")
            e.send("setboard " + MATE_IN_ONE)
            e.send("go")
            e.expect(b"move a1a8 \r?\n", timeout=20)
            e.expect_line("1-0 { Jaque mate }")

    def test_resign_on_a_clock(self):
        with start() as e:
            e.send("new")
            e.send("level 0 1 0")
            e.send("setboard r3k3/8/8/3q4/8/8/P7/4K3 w - - 0 1")
            e.send("go")
            e.expect_line("resign", timeout=20)
            # Resigning sets force mode: a move is now played, not answered.
            self.assertNotIn("move", e.sync(1))

    def test_engine_answers_as_black(self):
        with start() as e:
            e.send("new")
            e.send("level 0 0 1")
            e.send("time 500")
            e.send("otim 500")
            e.send("e2e4")
            e.expect(r"move [a-h][1-8][a-h][1-8][nbrq]? \r?\n", timeout=10)

    def test_no_draw_claim_where_mate_is_still_possible(self):
        # The opponent's capture leaves knight against knight, then bishop
        # against knight (the bishop cannot take it): xboard would rule a
        # claim there false.
        for fen, capture in [("8/8/8/2N1k2K/8/5n2/8/6R1 b - - 0 1", "f3g1"),
                             ("8/8/2B5/4k2K/8/5n2/8/6R1 b - - 0 1", "f3g1")]:
            with self.subTest(fen), start() as e:
                e.send("new")
                e.send("force")
                e.send("setboard " + fen)
                e.send(capture)
                e.send("level 0 1 0")
                e.send("time 1000")
                e.send("go")
                e.expect(r"move [a-h][1-8][a-h][1-8] \r?\n", timeout=20)
                self.assertNotIn("insuficiente", e.sync(1))
                self.assertNotIn(b"insuficiente", e.out)

    def test_question_mark_plays_the_best_move_so_far(self):
        with start() as e:
            e.send("new")
            e.send("force")
            e.send("e2e4")
            e.send("level 0 60 0")
            e.send("time 360000")
            e.send("otim 360000")
            e.send("go")
            # Give the search time to start, then ask for its move.
            e.wait_quiet(0.5)
            e.send("?")
            e.expect_line("Interrupting search...", timeout=10)
            e.expect(r"move [a-h][1-8][a-h][1-8] \r?\n", timeout=10)

    def test_move_word_interrupts_the_search(self):
        with start() as e:
            e.send("new")
            e.send("level 0 60 0")
            e.send("time 360000")
            e.send("otim 360000")
            e.send("white")
            e.send("go")
            e.wait_quiet(0.5)
            # It is the engine's own turn: the word interrupts the search and
            # is refused as a move.
            e.send("e2e4")
            e.expect_line("Interrupting search...", timeout=10)
            e.expect_line("Illegal move: e2e4", timeout=10)
            e.send("force")
            self.assertNotIn("move ", e.sync(2))

    def test_pondering_on_another_move_takes_the_prediction_back(self):
        with start() as e:
            e.send("new")
            e.send("hard")
            e.send("level 0 0 1")
            e.send("time 300")
            e.send("otim 300")
            e.send("e2e4")
            m = e.expect(r"move ([a-h][1-8][a-h][1-8]) \r?\n", timeout=10)
            p = e.expect(r"Pondering: ([a-h][1-8][a-h][1-8]|\S+) \r?\n", timeout=10)
            # Any legal white reply that is not the predicted one.
            predicted = p.group(1).decode("latin-1")
            for reply in ("d2d4", "g1f3", "b1c3", "a2a3"):
                forms = (reply, reply[2:], "C" + reply[:2] + "-" + reply[2:])
                if predicted not in forms:
                    break
            e.send("time 300")
            e.send("otim 300")
            e.send(reply)
            e.expect(r"move [a-h][1-8][a-h][1-8] \r?\n", timeout=10)


class Position(unittest.TestCase):
    def test_edit_with_castling_rights(self):
        with start() as e:
            e.send("new")
            e.send("force")
            for word in ["edit", "#", "Ke1", "Rh1", "Ra1", "c", "Ke8", "Rh8", "."]:
                e.send(word)
            e.send("e1c1")    # white long: a rook on a1 and the king on e1
            e.send("e8c8")    # black long: no rook on a8
            e.expect_line("Illegal move: e8c8")
            e.send("e8g8")    # black short
            self.assertNotIn("Illegal", e.sync(1))

    def test_edit_castling_flags_five(self):
        # Ke1, Rh1 and Ke8, Rh8: white short and black short only (the pawn
        # keeps white's castled rook off the f-file).
        with start() as e:
            e.send("new")
            e.send("force")
            for word in ["edit", "#", "Ke1", "Rh1", "Pf2", "c", "Ke8", "Rh8", "."]:
                e.send(word)
            e.send("e1c1")
            e.expect_line("Illegal move: e1c1")
            e.send("e1g1")
            e.send("e8g8")
            self.assertNotIn("Illegal", e.sync(1))

    def test_edit_rejects_bad_words_and_bad_positions(self):
        with start() as e:
            e.send("new")
            e.send("force")
            # Words that name no square are ignored; they must not write
            # outside the board.
            for word in ["edit", "Pz9", "P", "x", "Ka", "xi1", "."]:
                e.send(word)
            e.send("e2e4")
            self.assertNotIn("Illegal", e.sync(1))
            # No black king: refused, the old position stays.
            for word in ["edit", "#", "Ke1", "."]:
                e.send(word)
            e.expect_line("Error al inicializar posici\xf3n.")
            e.send("e7e5")
            self.assertNotIn("Illegal", e.sync(2))

    def test_undo_and_remove(self):
        with start() as e:
            e.send("new")
            e.send("force")
            e.send("e2e4")
            e.send("remove")      # one half-move only: nothing happens
            e.send("e7e5")
            e.send("undo")        # black to move again
            e.send("e7e6")
            self.assertNotIn("Illegal", e.sync(1))
            e.send("g1f3")
            e.send("g8f6")
            e.send("remove")      # back before g1f3
            e.send("g1f3")
            self.assertNotIn("Illegal", e.sync(2))
            e.send("undo")
            e.send("undo")
            e.send("undo")
            e.send("undo")        # nothing left to take back
            e.send("e2e4")
            self.assertNotIn("Illegal", e.sync(3))

    def test_setboard_then_go_plays_for_the_side_to_move(self):
        with start() as e:
            e.send("new")
            e.send("level 0 1 0")
            e.send("setboard r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1")
            e.send("go")
            e.expect(b"move a8a1 \r?\n", timeout=20)
            e.expect_line("0-1 { Jaque mate }")

    def test_bad_setboard(self):
        with start() as e:
            e.send("setboard nonsense")
            e.expect_line("Not a FEN position")


class Analyze(unittest.TestCase):
    def test_analyze_until_exit(self):
        with start() as e:
            e.send("new")
            e.send("post")
            e.send("analyze")
            e.wait_quiet(0.3)
            e.send("e2e4")
            e.send("e7e5")
            e.wait_quiet(0.3)
            # An unknown command is answered while the analysis goes on; a
            # move that is not legal stops it and is refused.
            e.send("zzz")
            e.expect_line("Error (unknown command): zzz", timeout=10)
            self.assertNotIn(b"Interrupting", e.wait_quiet(0.3))
            e.send("e2e5")
            e.expect_line("Illegal move: e2e5", timeout=10)
            e.send("exit")
            e.send("force")
            e.send("g1f3")       # white to move after e4 e5
            self.assertNotIn("Illegal", e.sync(1))

    def test_analyze_mated_position(self):
        with start() as e:
            e.send("setboard R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1")
            e.send("analyze")
            e.expect_line("No legal moves available")
            e.send("exit")
            e.sync(1)


if __name__ == "__main__":
    engine.main()
