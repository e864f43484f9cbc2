"""Two short games with pondering on both sides under the real xboard
interface (headless), the engine against a second copy of itself: it thinks,
ponders, answers ponder hits and misses and plays to the end of each game
without an illegal move, a time forfeit or a crash. (Debian's fairymax dies
now and then before its first move on this machine, so it makes a flaky
opponent.)"""
import os
import re
import shutil
import unittest

import engine
import match_tools


@unittest.skipIf(shutil.which("xvfb-run", path=match_tools.PATH) is None
                 or shutil.which("xboard", path=match_tools.PATH) is None,
                 "xboard and xvfb-run are needed")
class PonderingMatch(unittest.TestCase):
    def test_two_games_against_itself(self):
        binary = os.path.abspath(engine.BINARY)
        display = match_tools.display_base(6000)
        # A display another program holds: the match moves to the next one.
        for attempt in range(match_tools.ATTEMPTS):
            match = match_tools.Match(binary, True, display + attempt, second_command=binary)
            try:
                games = match.finish(timeout=90)
                if not games and match.display_failed():
                    continue
                results = re.findall(r'\[Result "([^"]*)"\]', games)
                self.assertEqual(len(results), match_tools.GAMES, games[-2000:])
                for bad in ("llegal", "forfeit", "xboard exit", "crash", "disconnect", "Error"):
                    self.assertNotIn(bad, games, games[-2000:])
                self.assertNotIn("*", results)
                return
            finally:
                match.stop()
                match.close()
        self.fail("displays %d to %d were all in use"
                  % (display, display + match_tools.ATTEMPTS - 1))


if __name__ == "__main__":
    engine.main()
