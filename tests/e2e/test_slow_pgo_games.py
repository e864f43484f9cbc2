"""zorbel-pgo plays whole games under Debian's xboard against fairymax, one
per protocol: as an xboard engine, and through polyglot as a UCI engine.

The identity test shows that zorbel-pgo prints what zorbel prints for fixed
sessions, and the benchmark signatures that it visits the same nodes; what
neither can compare is play on a clock under a real interface (time
allotment, input polled while thinking, the moves exchanged), and that is
what these games show. Run with ZORBEL_PGO_BIN naming zorbel-pgo; skipped
without it."""
import os
import unittest

import engine
import match_tools


@unittest.skipIf(match_tools.tools_missing(), "xboard, xvfb, fairymax or polyglot missing")
class ProfileGuidedBuild(unittest.TestCase):
    def setUp(self):
        self.pgo = os.environ.get("ZORBEL_PGO_BIN")
        if not self.pgo:
            self.skipTest("zorbel-pgo is not built (ZORBEL_PGO_BIN unset)")

    def test_a_game_per_protocol(self):
        match_tools.play_all(self, match_tools.display_base(8000), [
            {"label": "xboard", "command": self.pgo, "ponder": False, "games": 1},
            {"label": "uci", "command": match_tools.uci_command(self.pgo), "ponder": False,
             "games": 1},
        ])


if __name__ == "__main__":
    engine.main()
