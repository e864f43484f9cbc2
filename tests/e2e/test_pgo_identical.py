"""zorbel and zorbel-pgo behave identically.

Both programs run the same fixed sessions from a batch file (console, xboard
and UCI: perft, set-up, evaluation, quiescence and fixed-depth searches),
while standard input stays open and empty, so no search is ever
interrupted (end of input would count as "quit"). Their
outputs must agree byte for byte once the figures that measure time are
masked; node counts of the fixed-depth searches are kept and compared.

Run once, with --bin naming zorbel and ZORBEL_PGO_BIN naming zorbel-pgo.
"""
import os
import re
import unittest

import engine

KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
ENDGAME = "8/5pk1/6p1/p1p4p/P1P2P1P/6P1/6K1/8 w - - 0 1"
TACTICS = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1"
EN_PASSANT = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"

SESSIONS = {
    "console": [
        "perft 3",
        "setboard " + KIWIPETE, "perft 2", "eval", "quies -50 50",
        "setboard " + EN_PASSANT, "perft 3",
        "setboard " + ENDGAME, "eval", "quies -50 50",
        "setboard " + TACTICS, "eval", "quies -50 50", "tab",
        "quit",
    ],
    "xboard": [
        "xboard", "protover 2", "new", "force", "e2e4", "e7e5",
        "setboard " + KIWIPETE, "perft 2", "eval", "undo",
        "quit",
    ],
    "uci": [
        "uci", "isready",
        "position startpos", "go depth 7",
        "position startpos moves e2e4 e7e5 g1f3 b8c6", "go depth 7",
        "position fen " + KIWIPETE, "go depth 6",
        "position fen " + TACTICS, "go depth 7",
        "position fen " + ENDGAME, "go depth 14",
        "setoption name MultiPV value 2",
        "position startpos moves d2d4", "go depth 5",
        "quit",
    ],
}

# Figures that measure time rather than work: masked before comparing.
TIMINGS = [
    re.compile(rb"(Time spent:\s*)[0-9.]+"),
    re.compile(rb"(per sec:\s*)[-0-9.inf]+"),
    re.compile(rb"\b(time |nps )[0-9]+"),
]


def masked(output):
    for pattern in TIMINGS:
        output = pattern.sub(rb"\1#", output)
    return output


def run_session(binary, lines):
    """Output of one batch session; its last line "quit" ends it."""
    batch = "".join(line + "\n" for line in lines)
    files = {"config.dat": "BATCH_FILE session.txt\n", "session.txt": batch}
    with engine.Engine(files=files, binary=binary) as e:
        status = e.wait_exit(120)
        return status, e.out


class Identical(unittest.TestCase):
    def setUp(self):
        self.pgo = os.environ.get("ZORBEL_PGO_BIN")
        if not self.pgo:
            self.skipTest("zorbel-pgo is not built (ZORBEL_PGO_BIN unset)")

    def test_sessions_give_the_same_output(self):
        for name, lines in SESSIONS.items():
            with self.subTest(session=name):
                plain_status, plain = run_session(engine.BINARY, lines)
                pgo_status, pgo = run_session(self.pgo, lines)
                self.assertEqual(plain_status, 1)
                self.assertEqual(pgo_status, 1)
                self.assertEqual(masked(plain).decode("latin-1"),
                                 masked(pgo).decode("latin-1"))


if __name__ == "__main__":
    engine.main()
