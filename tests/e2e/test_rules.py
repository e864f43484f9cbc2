"""Game ends announced at the console after moves typed one per line: mate
for either side, stalemate, threefold repetition, insufficient material and
the fifty-move rule, with their exact Latin-1 texts."""
import unittest

import engine

PROMPT = "\rZorbel> "


def type_moves(e, moves):
    """Types each move on its own line and waits for the next prompt; returns
    everything printed between the prompts."""
    printed = b""
    for move in moves:
        printed += e.reply(move)
    return printed


def fifty_move_walk(plies):
    """Rook moves that never capture, never check and never bring a position
    back a third time: white's rook walks rank 3 (files a-g), black's rank 6
    (files b-h), with the kings fixed on a1 and h8."""
    white = [i % 7 for i in range(plies)]
    black = [(i + i // 7) % 7 for i in range(plies)]
    moves = []
    for ply in range(plies):
        i = ply // 2
        if ply % 2 == 0:
            moves.append("%s3%s3" % ("abcdefg"[white[i]], "abcdefg"[white[i + 1]]))
        else:
            moves.append("%s6%s6" % ("bcdefgh"[black[i]], "bcdefgh"[black[i + 1]]))
    return moves


class GameEnd(unittest.TestCase):
    def play(self, setup, moves, before, result):
        """Sets the position up (None: the start position), types all moves
        but the last expecting silence, then the last expecting result."""
        with engine.Engine() as e:
            e.expect(PROMPT)
            if setup:
                e.send("setboard " + setup)
                e.expect(PROMPT)
            self.assertEqual(type_moves(e, moves[:-1]), before)
            self.assertEqual(type_moves(e, moves[-1:]), engine.latin1(result))
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_fools_mate(self):
        self.play(None, ["f2f3", "e7e5", "g2g4", "d8h4"], b"", "0-1 { Jaque mate }\n")

    def test_scholars_mate_in_san(self):
        self.play(None, ["e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "Qxf7#"], b"",
                  "1-0 { Jaque mate }\n")

    def test_stalemate(self):
        self.play("k7/8/8/1Q6/8/8/8/K7 w - -", ["Qb6"], b"", "1/2-1/2 { Ahogado }\n")

    def test_threefold_repetition(self):
        self.play(None, ["Nf3", "Nf6", "Ng1", "Ng8"] * 2, b"",
                  "1/2-1/2 { Triple repetici\xf3n }\n")

    def test_insufficient_material(self):
        self.play("k7/8/8/8/8/8/1r6/KN6 w - -", ["Kxb2"], b"",
                  "1/2-1/2 { Material insuficiente }\n")

    def test_fifty_moves(self):
        self.play("7k/8/1r6/8/8/R7/8/K7 w - -", fifty_move_walk(101), b"",
                  "1/2-1/2 { 50 movimientos }\n")

    def test_moves_after_the_end_are_still_read(self):
        # The announcement sets force mode: the engine does not answer, and
        # an illegal word is still reported.
        with engine.Engine() as e:
            e.expect(PROMPT)
            type_moves(e, ["f2f3", "e7e5", "g2g4"])
            self.assertEqual(type_moves(e, ["d8h4"]), b"0-1 { Jaque mate }\n")
            self.assertEqual(type_moves(e, ["e2e4"]), b"Illegal move: e2e4\n")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


class GameRecord(unittest.TestCase):
    def test_move_beyond_the_record_is_refused(self):
        # 2048 plies of knight moves fill the game record; the next move is
        # refused with a message and the position stays.
        with engine.Engine() as e:
            e.expect(PROMPT)
            for i in range(2048 // 4):
                type_moves(e, ["g1f3", "g8f6", "f3g1", "f6g8"])
            e.send("hash")
            key = e.expect(r"([0-9A-F]+)\n").group(1)
            e.expect(PROMPT)
            self.assertEqual(type_moves(e, ["e2e4"]),
                             b"Game too long: the game record holds 2048 plies; move not played.\n")
            e.send("hash")
            self.assertEqual(e.expect(r"([0-9A-F]+)\n").group(1), key)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


if __name__ == "__main__":
    engine.main()
