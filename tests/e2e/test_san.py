"""Move text at the console: the "san" command in the language of the
settings, moves typed in SAN and in coordinates, ambiguity, and texts that
are no move."""
import unittest

import engine

PROMPT = "\rZorbel> "
SAN = "Tu jugada en notacion algebraica: "


class SanCommand(unittest.TestCase):
    def run_lines(self, lines, config=None):
        return engine.console_replies(lines, config)

    def test_spanish_letters_by_default(self):
        replies = self.run_lines(["san g1f3", "san Nf3", "san Ng1-f3", "san Cf3", "san e2e4"])
        self.assertEqual(replies, [(SAN + "Cf3\n").encode()] * 3 + [b"", (SAN + "e4\n").encode()])

    def test_letters_of_the_language_setting(self):
        for language, knight in (("English", "Nf3"), ("German", "Sf3"), ("Polish", "Sf3"),
                                 ("Czech", "Jf3"), ("english", "Cf3")):
            replies = self.run_lines(["san g1f3"], "LANGUAGE %s\n" % language)
            self.assertEqual(replies, [(SAN + knight + "\n").encode()], language)

    def test_castling_promotion_and_en_passant(self):
        replies = self.run_lines([
            "e4", "d5", "e5", "f5", "san exf6", "san e5f6",
            "Nf3", "Nf6", "Bc4", "g6", "san e1g1", "san O-O", "san O-O-O",
            "setboard k2r4/4P3/8/8/8/8/8/4K3 w - -",
            "san e8=Q+", "san e7e8n", "san exd8", "san e7d8r",
        ])
        self.assertEqual(replies[4:6], [(SAN + "exf6\n").encode()] * 2)
        self.assertEqual(replies[10:13], [(SAN + "O-O\n").encode()] * 2 + [b""])
        self.assertEqual(replies[14:], [(SAN + m + "\n").encode()
                                        for m in ("e8=D", "e8=C", "exd8=D", "exd8=T")])


class TypedMoves(unittest.TestCase):
    def test_ambiguous_move_is_refused_with_the_message(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            e.reply("setboard 7k/8/8/8/8/R7/8/R3K3 w - -")
            self.assertEqual(e.reply("Ra2"),
                             engine.latin1("Debe especificar la posici\xf3n de origen.\n"
                                           "Illegal move: Ra2\n"))
            self.assertEqual(e.reply("R1a2"), b"")
            # Black to move now: the rook on a2 is no longer white's to move.
            self.assertEqual(e.reply("a2a1"), b"Illegal move: a2a1\n")
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)

    def test_forms_of_one_game(self):
        # SAN, coordinates, signs and dots, castling both ways; the key
        # afterwards equals the key of the same game typed in coordinates.
        san = ["e4", "...e5", "Ng1-f3", "Nc6", "Bb5", "a6!?", "Ba4", "Nf6", "O-O", "b5",
               "Bb3", "Bc5", "c3", "d6", "d4", "Bb6", "h3", "O-O"]
        coordinates = ["e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1",
                       "b7b5", "a4b3", "f8c5", "c2c3", "d7d6", "d2d4", "c5b6", "h2h3", "e8g8"]
        keys = []
        for moves in (san, coordinates):
            with engine.Engine() as e:
                e.expect(PROMPT)
                for move in moves:
                    self.assertEqual(e.reply(move), b"", move)
                e.send("hash")
                keys.append(e.expect(r"([0-9A-F]+)\n").group(1))
                e.send("quit")
                self.assertEqual(e.wait_exit(5), 1)
        self.assertEqual(keys[0], keys[1])

    def test_texts_that_are_no_move(self):
        with engine.Engine() as e:
            e.expect(PROMPT)
            for text in ("0-0", "Cf3", "e5", "e2e5", "Ke2", "x", "4", "O-O", "e1g1", "i9"):
                self.assertEqual(e.reply(text), ("Illegal move: %s\n" % text).encode(), text)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


if __name__ == "__main__":
    engine.main()
