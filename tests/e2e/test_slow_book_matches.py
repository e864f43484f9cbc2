"""Complete games under Debian's xboard against fairymax with a book of a few
hundred entries made with "edit", with and without pondering: the engine's
first moves come from the book (its own game record shows them without a
search comment and counts them in its LastBkMove tag), and no game ends in
an illegal move or a time forfeit."""
import os
import re
import shutil
import tempfile
import unittest

import engine
import match_tools
from book_tools import write_book

# Lines of the book, each from the start position, in SAN.
LINES = """
e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O
e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6 d3 d6 O-O O-O
e4 e5 Nf3 Nc6 d4 exd4 Nxd4 Nf6 Nxc6 bxc6 e5 Qe7
e4 e5 Nf3 Nf6 Nxe5 d6 Nf3 Nxe4 d4 d5 Bd3 Nc6
e4 e5 f4 exf4 Nf3 g5 h4 g4 Ne5 Nf6
e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6 Be2 e5
e4 c5 Nf3 Nc6 d4 cxd4 Nxd4 Nf6 Nc3 e5 Ndb5 d6
e4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7 d3 d6 f4 e6
e4 e6 d4 d5 Nc3 Nf6 Bg5 Be7 e5 Nfd7 Bxe7 Qxe7
e4 c6 d4 d5 Nc3 dxe4 Nxe4 Bf5 Ng3 Bg6 h4 h6
e4 d5 exd5 Qxd5 Nc3 Qa5 d4 Nf6 Nf3 c6 Bc4 Bf5
d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 e3 O-O Nf3 h6
d4 d5 Nf3 Nf6 c4 c6 Nc3 dxc4 a4 Bf5 e3 e6
d4 Nf6 c4 e6 Nc3 Bb4 e3 O-O Bd3 d5 Nf3 c5
d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O Be2 e5
d4 Nf6 Nf3 e6 e3 b6 Bd3 Bb7 O-O Be7 c4 O-O
d4 f5 g3 Nf6 Bg2 g6 Nf3 Bg7 O-O O-O c4 d6
c4 e5 Nc3 Nf6 Nf3 Nc6 g3 d5 cxd5 Nxd5 Bg2 Nb6
c4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7 Nf3 e6 O-O Nge7
Nf3 d5 g3 Nf6 Bg2 e6 O-O Be7 d3 O-O
a3 e5
a4 e5
b3 e5
b4 e5
c3 d5
d3 d5
e3 e5
f3 e5
f4 d5
g3 d5
g4 d5
h3 e5
h4 e5
Na3 e5
Nc3 d5
Nh3 d5
"""
# White's moves count white wins, black's black wins, so every entry has a
# weight of its own side's games.
WHITE_ANSWERS = "6 3 3 0 0 ="
BLACK_ANSWERS = "3 6 3 0 0 ="


def book_lines():
    lines = []
    for text in LINES.split("\n"):
        moves = text.split()
        line = []
        for i, move in enumerate(moves):
            line.append((move, WHITE_ANSWERS if i % 2 == 0 else BLACK_ANSWERS))
            line.append(move)
        if line:
            lines.append(line)
    return lines


def games(pgn):
    """(engine played white, its LastBkMove tag, the moves with their
    comments) of every game of the engine's own record."""
    found = []
    for game in re.split(r"\n(?=\[Event )", pgn.strip()):
        white = re.search(r'\[White "([^"]*)"\]', game)
        if not white:
            continue
        engine_white = white.group(1).startswith("Zorbel")
        tag = re.search(r'\[%sLastBkMove "(\d+)"\]' % ("White" if engine_white else "Black"), game)
        movetext = game.split("\n\n", 1)[1]
        moves = []
        for token in re.findall(r"\{[^}]*\}|\S+", movetext):
            if token.startswith("{"):
                moves[-1] = (moves[-1][0], token)
            elif not re.match(r"^\d+\.+$|^(1-0|0-1|1/2-1/2|\*)$", token):
                moves.append((token, None))
        found.append((engine_white, int(tag.group(1)), moves))
    return found


@unittest.skipIf(match_tools.tools_missing(), "xboard, xvfb, fairymax or polyglot missing")
class BookUnderXboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zorbel-book-match-")
        write_book(cls.dir, book_lines())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def check_book_moves(self, label):
        def check(match, _):
            own = games(match.engine_pgn())
            self.assertEqual(len(own), match_tools.GAMES, label)
            for engine_white, tag, moves in own:
                mine = moves[0 if engine_white else 1::2]
                # Leading moves without a search comment came from the book.
                in_book = 0
                while in_book < len(mine) and mine[in_book][1] is None:
                    in_book += 1
                self.assertGreaterEqual(in_book, 1, "%s: %s" % (label, moves[:8]))
                self.assertGreaterEqual(tag, in_book, "%s: %s" % (label, moves[:8]))
        return check

    def test_matches_with_a_book(self):
        files = {name: os.path.join(self.dir, name) for name in ("libro.ind", "libro.bin")}
        match_tools.play_all(self, match_tools.display_base(4000), [
            {"label": label, "command": engine.BINARY, "ponder": ponder, "files": files,
             "check": self.check_book_moves(label)}
            for label, ponder in [("book", False), ("book ponder", True)]])


if __name__ == "__main__":
    engine.main()
