"""Two short games with pondering on both sides under the real xboard
interface (headless), the engine against a second copy of itself: it thinks,
ponders, answers ponder hits and misses and plays to the end of each game
without an illegal move, a time forfeit or a crash. (Debian's fairymax dies
now and then before its first move on this machine, so it makes a flaky
opponent.)"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import engine

GAMES = 2


def tool(name):
    return shutil.which(name, path=os.environ.get("PATH", "") + os.pathsep + "/usr/games")


@unittest.skipUnless(tool("xvfb-run") and tool("xboard"), "xboard and xvfb-run are needed")
class PonderingMatch(unittest.TestCase):
    def test_two_games_against_itself(self):
        work = tempfile.mkdtemp(prefix="zorbel-xboard-")
        try:
            for d in ("first", "second"):
                os.mkdir(os.path.join(work, d))
            env = dict(os.environ, PATH=os.environ.get("PATH", "") + os.pathsep + "/usr/games")
            subprocess.run(
                [tool("xvfb-run"), "-a", tool("xboard"), "-noGUI", "-xexit",
                 "-saveSettingsOnExit", "false", "-settingsFile", os.path.join(work, "xboardrc"),
                 "-fcp", os.path.abspath(engine.BINARY), "-fd", os.path.join(work, "first"),
                 "-scp", os.path.abspath(engine.BINARY), "-sd", os.path.join(work, "second"),
                 "-matchGames", str(GAMES), "-tc", "0:06", "-inc", "0",
                 "-saveGameFile", os.path.join(work, "games.pgn"), "-pgnExtendedInfo", "true",
                 "-ponder", "-matchPause", "500", "-xreuse", "-xreuse2",
                 "-popupExitMessage", "false", "-popupMoveErrors", "false",
                 "-soundProgram", "true"],
                cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                timeout=90)
            with open(os.path.join(work, "games.pgn"), encoding="latin-1") as f:
                games = f.read()
            results = re.findall(r'\[Result "([^"]*)"\]', games)
            self.assertEqual(len(results), GAMES, games[-2000:])
            for bad in ("llegal", "forfeit", "xboard exit", "crash", "disconnect", "Error"):
                self.assertNotIn(bad, games, games[-2000:])
            self.assertNotIn("*", results)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    engine.main()
