"""Games that "result" ends are appended to zorbel.pgn, and a PGN reader no
one here wrote (Debian's pgn-extract) reads every one of them."""
import os
import re
import shutil
import subprocess
import unittest

import engine

PGN_EXTRACT = shutil.which("pgn-extract", path=os.environ.get("PATH", "") + ":/usr/games")


def play_games(e):
    e.send("xboard")
    e.expect_line("feature ping=1 setboard=1 time=1 draw=0 sigint=0 sigterm=0 reuse=1 "
                  'analyze=1 myname="Zorbel v1.59 (Conservador)" variants="normal" '
                  "colors=1 ics=1 name=1 done=1")
    # 1. The engine plays black against typed moves, then the game is
    # given up by the interface.
    e.send("new")
    e.send('name Fairy "Max" \\ 5')
    e.send("level 40 5 0")
    for move in ("e2e4", "d2d4", "g1f3"):
        e.send("time 3000")
        e.send("otim 3000")
        e.send(move)
        e.expect(rb"move ([a-h][1-8][a-h][1-8][nbrq]?) \r?\n", timeout=20)
    e.send("result 1-0 {White resigns? no: black resigns}")
    # 2. From a set-up position with black to move: the engine mates.
    e.send("new")
    e.send("level 0 5 3")
    e.send("setboard r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1")
    e.send("go")
    e.expect(b"move a8a1 \r?\n", timeout=20)
    e.send("result 0-1 {Black mates}")
    # 3. A game typed in force mode: scholar's mate, all checks and mates.
    e.send("new")
    e.send("force")
    for move in ("e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"):
        e.send(move)
    e.send("result 1-0 {White mates}")
    e.sync(1)


class PgnRecord(unittest.TestCase):
    def test_games_are_written_and_read_back(self):
        with engine.Engine(files={"config.dat": "# defaults\n"}) as e:
            play_games(e)
            e.send("quit")
            e.wait_exit(10)
            pgn = e.file("zorbel.pgn").decode("latin-1")
            path = os.path.join(e.dir, "zorbel.pgn")
            if PGN_EXTRACT:
                run = subprocess.run([PGN_EXTRACT, "-r", path], capture_output=True,
                                     timeout=30, text=True, encoding="latin-1")
                report = run.stdout + run.stderr
                self.assertIn("3 games matched out of 3.", report, report)
        self.assertEqual(len(re.findall(r"^\[Event ", pgn, re.M)), 3)
        games = pgn.split("[Event ")[1:]
        self.assertIn('[White "Fairy \\"Max\\" \\\\ 5"]', games[0])
        self.assertIn('[Black "Zorbel v1.59 (Conservador)"]', games[0])
        self.assertIn('[TimeControl "40/300"]', games[0])
        self.assertIn('[Result "1-0"]', games[0])
        # The engine's searched moves carry depth, score and time.
        self.assertRegex(games[0], r"1\. e4 \S+ \{\d+ [-+]?\d+\.\d\d \d+:\d\d\}")
        self.assertIn('[SetUp "1"]\n[FEN "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1"]', games[1])
        self.assertIn('[TimeControl "300+3"]', games[1])
        self.assertRegex(games[1], r"1\. Ra1# \{\d+ \+M1 \d+:\d\d\} 0-1\n\n$")
        self.assertIn("1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n\n", games[2])
        for line in pgn.splitlines():
            if not line.startswith("["):
                self.assertLessEqual(len(line), 78, line)

    def test_time_controls_with_seconds(self):
        # xboard writes a base of minutes and seconds as 2:30.
        with engine.Engine(files={"config.dat": "# defaults\n"}) as e:
            e.send("xboard")
            for level in ("level 0 2:30 0", "level 40 2:30 0"):
                e.send("new")
                e.send(level)
                e.send("force")
                e.send("e2e4")
                e.send("result *")
            e.sync(1)
            e.send("quit")
            e.wait_exit(10)
            games = e.file("zorbel.pgn").decode("latin-1").split("[Event ")[1:]
        self.assertEqual(len(games), 2)
        self.assertIn('[TimeControl "150"]', games[0])
        self.assertIn('[TimeControl "40/150"]', games[1])

    def test_two_engines_in_one_directory_keep_their_games_apart(self):
        # Both append to the same zorbel.pgn, and their games end at the
        # same moments: each game must still come out whole.
        # A game of 160 plies: its record takes a while to write.
        with open(os.path.join(engine.FIXTURES, "protocols", "long_game.txt")) as f:
            game = f.read().strip()
        rounds = 20
        with engine.Engine(files={"config.dat": "BOOK_LEARN no\n"}) as first, \
                engine.Engine(directory=first.dir) as second:
            engines = (first, second)
            for e in engines:
                e.send("xboard")
                e.expect(rb"done=1\r?\n")
            for n in range(rounds):
                for e in engines:
                    e.send("new")
                    e.send("force")
                    e.send(game)
                    e.sync(n)
                for e in engines:
                    e.send("result 1/2-1/2 {agreed}")
                for e in engines:
                    e.sync(100 + n)
            for e in engines:
                e.send("quit")
                self.assertEqual(e.wait_exit(10), 1)
            path = os.path.join(first.dir, "zorbel.pgn")
            with open(path, encoding="latin-1") as f:
                pgn = f.read()
            if PGN_EXTRACT:
                run = subprocess.run([PGN_EXTRACT, "-r", path], capture_output=True,
                                     timeout=30, text=True, encoding="latin-1")
                report = run.stdout + run.stderr
                self.assertIn("%d games matched out of %d." % (2 * rounds, 2 * rounds), report,
                              report[-3000:])
                self.assertNotIn("Line number", report, report[-3000:])
        games = pgn.split("[Event ")[1:]
        self.assertEqual(len(games), 2 * rounds)
        # Every game holds the same moves, whole, in the same layout.
        texts = {g[g.index("\n\n"):] for g in games}
        self.assertEqual(len(texts), 1, texts)
        self.assertRegex(texts.pop(), r"(?s)^\n\n1\. e4 e5 2\. Nf3 Nf6 .* 80\. Ke6 Kg6 1/2-1/2\n\n$")

    def test_no_settings_file_no_record(self):
        with engine.Engine() as e:
            e.send("xboard")
            e.send("new")
            e.send("force")
            e.send("e2e4")
            e.send("result * {abandoned}")
            e.sync(1)
            self.assertFalse(e.exists("zorbel.pgn"))


if __name__ == "__main__":
    engine.main()
