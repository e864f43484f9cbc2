"""Complete games under Debian's xboard (match mode, no screen) against
fairymax: with and without pondering, on a clock and at a fixed time per move,
the engine as xboard engine and, through polyglot, as UCI engine. Every game
must end with a result, without an illegal move, a time forfeit or a crash."""
import unittest

import engine
import match_tools


@unittest.skipIf(match_tools.tools_missing(), "xboard, xvfb, fairymax or polyglot missing")
class RealInterfaces(unittest.TestCase):
    def test_matches(self):
        zorbel = engine.BINARY
        uci = match_tools.uci_command(zorbel)
        match_tools.play_all(self, match_tools.display_base(2000), [
            {"label": "xboard", "command": zorbel, "ponder": False},
            {"label": "xboard ponder", "command": zorbel, "ponder": True},
            {"label": "uci", "command": uci, "ponder": False},
            {"label": "uci ponder", "command": uci, "ponder": True},
            {"label": "xboard fixed time", "command": zorbel, "ponder": False,
             "time_control": match_tools.FIXED_TIME, "timeout": 300},
        ])


if __name__ == "__main__":
    engine.main()
