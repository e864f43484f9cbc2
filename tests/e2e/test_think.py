"""The engine thinks and plays its own moves under xboard: mate in one, a
single legal reply, resigning on a clock, words served while thinking, "?"
and pondering."""
import re
import unittest

import engine

MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
SINGLE_REPLY = "k7/8/8/8/8/8/r7/6rK w - - 0 1"
LOST = "6k1/2r5/3q4/8/8/8/8/7K w - - 0 1"
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8"


def start_xboard(e):
    e.send("xboard")
    e.expect(r"feature [^\n]*done=1")
    e.send("protover 2")
    e.send("ping 1")
    e.expect_line("pong 1")


def start_long_search(e):
    """An xboard search of the middlegame with an hour on the clock, running
    once its first thinking line has appeared."""
    start_xboard(e)
    e.send("post")
    e.send("level 0 60 0")
    e.send("setboard " + MIDDLEGAME)
    e.send("time 360000")
    e.send("go")
    e.expect(r"(?m)^ ?\d+ +-?\d+ +\d+ +\d+  ", 30)


class Think(unittest.TestCase):
    def test_mate_in_one(self):
        with engine.Engine() as e:
            start_xboard(e)
            e.send("setboard " + MATE_IN_ONE)
            e.send("go")
            e.expect(r"(?m)^move a1a8 \n", 20)
            e.expect(r"(?m)^1-0 \{ Jaque mate \}\n", 5)

    def test_single_legal_reply_is_played_at_once(self):
        with engine.Engine() as e:
            start_xboard(e)
            e.send("level 0 60 0")
            e.send("setboard " + SINGLE_REPLY)
            e.send("time 360000")
            # A search would take its budget of 90 s (an hour's clock over
            # forty moves); the single reply comes long before that however
            # loaded the machine is.
            e.send("go")
            e.expect(r"(?m)^move h1g1 \n", 30)

    def test_resigns_on_a_clock_when_lost(self):
        with engine.Engine() as e:
            start_xboard(e)
            e.send("level 40 5 0")
            e.send("setboard " + LOST)
            e.send("time 30000")
            e.send("otim 30000")
            e.send("go")
            e.expect(r"(?m)^resign\n", 30)
            # Force mode: the engine makes no move after resigning.
            e.send("ping 2")
            e.expect_line("pong 2")
            self.assertNotIn(b"move ", e.unread())

    def test_ping_during_a_search_and_question_mark(self):
        with engine.Engine() as e:
            start_long_search(e)
            e.send("ping 7")
            e.expect_line("pong 7", 10)
            # It goes on: no interruption, no move yet.
            out = e.wait_quiet(0.5)
            self.assertNotIn(b"Interrupting search", out)
            self.assertNotIn(b"move ", out)
            # "." reports progress without interrupting either.
            e.send(".")
            e.expect(r"(?m)^stat01: \d+ \d+ \d+ \d+ \d+ [a-h][1-8][a-h][1-8]\n", 10)
            e.send("?")
            e.expect(r"(?m)^Interrupting search\.\.\.\n", 10)
            e.expect(r"(?m)^move [a-h][1-8][a-h][1-8][nbrq]? \n", 10)

    def test_unknown_command_during_a_search_is_answered_at_once(self):
        with engine.Engine() as e:
            start_long_search(e)
            # Neither refused as a move nor a reason to stop thinking.
            for line, word in (("st 60", "st"), ("hint", "hint")):
                e.send(line)
                e.expect_line("Error (unknown command): " + word, 10)
            out = e.wait_quiet(0.5)
            self.assertNotIn(b"Interrupting search", out)
            self.assertNotIn(b"move ", out)
            e.send("?")
            e.expect(r"(?m)^Interrupting search\.\.\.\n", 10)
            e.expect(r"(?m)^move [a-h][1-8][a-h][1-8][nbrq]? \n", 10)
            self.assertNotIn(b"Illegal move", e.out)

    def start_pondering(self, e):
        e.send("hard")
        e.send("level 0 60 0")
        e.send("setboard " + MIDDLEGAME)
        e.send("time 1000")
        e.send("go")
        e.expect(r"(?m)^move [a-h][1-8][a-h][1-8][nbrq]? \n", 30)
        return e.expect(r"(?m)^Pondering: (\S+) \n", 10).group(1).decode()

    def test_ponder_hit_plays_the_reply_of_the_ponder_search(self):
        with engine.Engine() as e:
            start_xboard(e)
            predicted = self.start_pondering(e)
            e.send("time 900")
            e.send("otim 900")
            e.send(as_sent(predicted))
            m = e.expect(r"(?m)^move [a-h][1-8][a-h][1-8][nbrq]? \n", 30)
            self.assertNotIn(b"Interrupting", e.out[:m.start()].split(b"Pondering: ")[-1])
            e.send("ping 4")
            e.expect_line("pong 4")

    def test_question_mark_after_a_ponder_hit_plays_at_once(self):
        with engine.Engine() as e:
            start_xboard(e)
            predicted = self.start_pondering(e)
            # A long clock: the timed search after the hit would run for
            # tens of seconds.
            e.send("time 200000")
            e.send("otim 200000")
            e.send(as_sent(predicted))
            e.send(".")
            e.expect(r"(?m)^stat01: ", 10)
            e.send("?")
            e.expect(r"(?m)^Interrupting search\.\.\.\n", 10)
            e.expect(r"(?m)^move [a-h][1-8][a-h][1-8][nbrq]? \n", 5)

    def test_commands_after_a_ponder_hit_follow_the_found_move(self):
        # After a hit the engine's clock runs: a word that interrupts the
        # timed search still gets the found move played first, then its own
        # effect. ("hint" and "draw" are no commands here: they are answered
        # without an interruption, and "?" ends the search.)
        cases = [("hint", r"Error \(unknown command\): hint\n", False),
                 ("draw", r"Error \(unknown command\): draw\n", False),
                 # The engine takes over the other side and moves for it.
                 ("go", r"move [a-h][1-8][a-h][1-8][nbrq]? \n", True),
                 ("force", None, True)]
        for word, effect, interrupts in cases:
            with self.subTest(word), engine.Engine() as e:
                start_xboard(e)
                predicted = self.start_pondering(e)
                e.send("time 200000")
                e.send("otim 200000")
                e.send(as_sent(predicted))
                # The progress report comes from the timed search.
                e.send(".")
                e.expect(r"(?m)^stat01: ", 10)
                # A short clock from here on, for the search that "go" starts.
                e.send("time 100")
                e.send(word)
                if not interrupts:
                    e.expect(r"(?m)^" + effect, 10)
                    e.send("?")
                e.expect(r"(?m)^Interrupting search\.\.\.\n", 10)
                e.expect(r"(?m)^move [a-h][1-8][a-h][1-8][nbrq]? \n", 5)
                if effect and interrupts:
                    e.expect(r"(?m)^" + effect, 20)
                e.send("ping 5")
                e.expect_line("pong 5", 20)
                after = e.out[e.out.rfind(b"Interrupting search"):]
                self.assertEqual(len(re.findall(rb"(?m)^move ", after)),
                                 2 if word == "go" else 1)

    def test_other_input_takes_the_prediction_back(self):
        with engine.Engine() as e:
            start_xboard(e)
            self.start_pondering(e)
            e.send("force")
            e.expect(r"(?m)^Interrupting search\.\.\.\n", 10)
            e.send("ping 3")
            e.expect_line("pong 3")
            self.assertNotIn(b"move ", e.unread())


def as_sent(short):
    """The move of a "Pondering:" line as an interface would send it:
    coordinates for piece moves and captures, the destination for a pawn
    push, castling as written."""
    if short.startswith("O-O"):
        return short
    m = re.search(r"([a-h][1-8])[x-]([a-h][1-8])(=(\w))?", short)
    if m:
        return m.group(1) + m.group(2) + (m.group(4).lower() if m.group(4) else "")
    return short


if __name__ == "__main__":
    engine.main()
