"""The evaluation report at the console and under xboard: the start
position, a bishop-and-knight mate, a position reached by a move, and the
one-line telluser form."""
import re
import unittest

import engine

PROMPT = "\rZorbel> "


class ConsoleEval(unittest.TestCase):
    def test_start_position_and_bishop_knight_mate(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("eval")
            e.expect(re.escape("\nstm: White\nscore (comp white):   0.03\n"
                               "score (comp black):   0.03\n\n"))
            e.expect(PROMPT)
            e.send("setboard k7/2K5/8/8/8/8/8/5BN1 b - -")
            e.expect(PROMPT)
            e.send("eval")
            e.expect(re.escape("\nstm: Black\nscore (comp white):  -9.82\n"
                               "score (comp black):  -9.82\n\n"))
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_position_after_moves(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("e2e4")
            e.expect(PROMPT)
            e.send("eval")
            m = e.expect(r"\nstm: Black\nscore \(comp white\): +(-?\d+\.\d\d)\n"
                         r"score \(comp black\): +(-?\d+\.\d\d)\n\n")
            # Multiples of 3 centipawns from black's side.
            for score in m.groups():
                self.assertEqual(round(float(score) * 100) % 3, 0)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


class XboardEval(unittest.TestCase):
    def test_telluser_line(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.send("xboard")
            e.send("force")
            e.send("ping 1")
            e.expect("pong 1")
            e.send("eval")
            e.expect(re.escape("\ntelluser stm: White;  score (comp white):   0.03;  "
                               "score (comp black):   0.03\n\n"))
            e.send("setboard k7/2K5/8/8/8/8/8/5BN1 b - -")
            e.send("eval")
            e.expect(re.escape("\ntelluser stm: Black;  score (comp white):  -9.82;  "
                               "score (comp black):  -9.82\n\n"))
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


if __name__ == "__main__":
    engine.main()
