"""The console commands that exercise the search: "quies" (one quiescence
search and its variation), "debugpv" (a line of moves checked and taken
back) and "dprune" (the static null-move test, silent but for its beta)."""
import re
import unittest

import engine

PROMPT = "\rZorbel> "


class SearchCommands(unittest.TestCase):
    def run_lines(self, lines, config=None):
        return engine.console_replies(lines, config)

    def test_quies_needs_a_window(self):
        # A short line: only the message; the words left on it are read as
        # commands afterwards.
        with engine.Engine() as e:
            e.expect(PROMPT)
            self.assertEqual(e.reply("quies"), b"Need a search window\n")
            self.assertEqual(e.reply("quies 10"), b"Need a search window\n")
            self.assertEqual(e.reply(""), b"Illegal move: 10\n")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_quies_without_captures_stands_pat(self):
        reply = self.run_lines(["quies -50 50"])[0]
        m = re.fullmatch(rb"Resultado Quiesce\(-50,50\) = (-?\d+)\nPV: \n", reply)
        self.assertIsNotNone(m, reply)
        self.assertLess(abs(int(m.group(1))), 50)

    def test_quies_variation_from_its_first_move(self):
        setup = "setboard 4k3/8/8/3n4/4P3/8/8/4K3 w - -"
        short, = self.run_lines([setup, "quies -10000 10000"])[1:]
        self.assertRegex(short, rb"^Resultado Quiesce\(-10000,10000\) = -?\d+\nPV: e4xd5 \n$")
        coord, = self.run_lines([setup, "quies -10000 10000"], "COORD_MODE yes\n")[1:]
        self.assertRegex(coord, rb"^Resultado Quiesce\(-10000,10000\) = -?\d+\nPV: e4d5 \n$")
        # The bishop takes the pawn the rook defends; the queen's capture
        # loses by exchange and is pruned.
        line, = self.run_lines(["setboard 3rk3/8/8/3p4/8/8/B7/3QK3 w - -",
                                "quies -10000 10000"])[1:]
        self.assertRegex(line, rb"PV: Aa2xd5 \n$")

    def test_debugpv_leaves_the_position(self):
        replies = self.run_lines(["hash", "debugpv e2e4 e7e5 Nf3", "hash",
                                  "debugpv e2e4 e2e4", "hash", "e2e4"])
        self.assertEqual(replies[1], b"")
        self.assertEqual(replies[0], replies[2])
        self.assertEqual(replies[3], b"Invalid PV! Move e2e4 not recongnized as legal.\n")
        self.assertEqual(replies[4], replies[0])
        self.assertEqual(replies[5], b"")  # the position still takes moves

    def test_debugpv_words_after_a_rejected_move_are_read_again(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            self.assertEqual(e.reply("debugpv e2e4 e5e4 foo"),
                             b"Invalid PV! Move e5e4 not recongnized as legal.\n")
            self.assertEqual(e.reply(""), b"Illegal move: foo\n")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_debugpv_stops_at_the_end_of_the_game_record(self):
        # 2044 plies of knight moves, then a line of five: four fit in the
        # 2048 plies of the game record, the fifth is refused.
        with engine.Engine() as e:
            e.expect(PROMPT)
            for _ in range(2044 // 4):
                for move in ("g1f3", "g8f6", "f3g1", "f6g8"):
                    e.reply(move)
            key = e.reply("hash")
            self.assertEqual(e.reply("debugpv g1f3 g8f6 f3g1 f6g8 e2e4"),
                             b"Invalid PV! Move e2e4 past the 2048 plies of the game record.\n")
            self.assertEqual(e.reply("hash"), key)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_dprune_prints_only_its_beta(self):
        replies = self.run_lines(["hash", "dprune 50", "hash", "dprune -20", "e2e4", "e7e5"])
        self.assertEqual(replies[1], b"beta: 50\n")
        self.assertEqual(replies[3], b"beta: -20\n")
        self.assertEqual(replies[2], replies[0])
        self.assertEqual(replies[4:], [b"", b""])


if __name__ == "__main__":
    engine.main()
