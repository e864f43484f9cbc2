"""The read step around a think search: "?" plays the best move found so far,
other input interrupts and is read again, and the end of input ends a search
without a limit."""
import re
import time
import unittest

import engine

MOVE = r"move ([a-h][1-8][a-h][1-8][nbrq]?) \n"


def thinking_engine():
    """An xboard session in which the engine, white, thinks for seconds."""
    e = engine.Engine()
    e.send("xboard")
    e.expect(r"feature .*done=1\n")
    e.send("new")
    e.send("level 0 5 0")
    e.send("post")
    e.send("time 30000")
    e.send("otim 30000")
    # Settled before the search starts, so nothing but "go" is waiting.
    e.send("ping 99")
    e.expect(r"pong 99\n")
    e.send("go")
    return e


class Thinking(unittest.TestCase):
    def test_question_mark_plays_the_best_move_so_far(self):
        with thinking_engine() as e:
            time.sleep(0.5)
            e.send("?")
            move = e.expect(MOVE, 3).group(1)
            e.send("ping 1")
            e.expect(r"pong 1\n")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)
            # Played once: the search was interrupted and nothing else moved.
            self.assertEqual(len(re.findall(MOVE.encode(), e.out)), 1, move)

    def test_a_move_typed_while_the_engine_thinks_is_refused(self):
        with thinking_engine() as e:
            time.sleep(0.3)
            e.send("e7e5")
            e.expect(r"Illegal move: e7e5\n", 3)
            e.send("?")
            e.expect(MOVE, 3)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_end_of_input_ends_an_analysis(self):
        with engine.Engine() as e:
            e.send("analyze")
            time.sleep(0.3)
            # An analysis never ends by itself: the program ending at all
            # shows that the search read the end of input.
            e.close_input()
            self.assertEqual(e.wait_exit(10), 1)
            self.assertIn(b"\nBye!\n", e.out)


if __name__ == "__main__":
    engine.main()
