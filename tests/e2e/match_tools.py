"""Matches under Debian's xboard (match mode, no screen) for the end-to-end
tests: the engine first, fairymax (or another program) second, each in a
directory of its own; the games xboard saved and the engine's own record."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

GAMES = 2          # per match
# Debian's fairymax often crashes (a segmentation fault) on a command it does
# not know, and xboard sends it "computer" at the start of every game: the
# opponent is fairymax behind a filter of that line. Should it crash all the
# same, the match is replayed.
OPPONENT_SCRIPT = """#!/bin/sh
trap '' INT
sed -u '/^computer$/d' | fairymax
"""
ATTEMPTS = 4
CRASH_SIGNALS = (signal.SIGSEGV, signal.SIGBUS, signal.SIGABRT, signal.SIGILL, signal.SIGFPE)
TIME_CONTROL = ["-tc", "0:06", "-inc", "0"]
# A second a move (xboard sends "st", a command the engine lacks); the draw
# adjudication keeps the games short.
FIXED_TIME = ["-st", "0:01", "-adjudicateDrawMoves", "60"]
# Endings that would be the engine's fault (or an unfinished game).
BAD_ENDINGS = re.compile(r"illegal|forfeit|on time|crash|exit|disconnect|abort|stall|error|"
                         r"first chess program", re.IGNORECASE)
PATH = os.environ.get("PATH", "") + ":/usr/games"


def tools_missing():
    return [t for t in ("xboard", "xvfb-run", "fairymax", "polyglot")
            if shutil.which(t, path=PATH) is None]


def uci_command(binary):
    """The engine as a UCI engine under xboard, through polyglot."""
    return "polyglot -noini -log false -pg Resign=false -ec %s -uci Hash=16" % binary


# Displays per process: play_all's match i takes base + 10 * i + attempt,
# up to base + 43 for five matches of ATTEMPTS attempts.
DISPLAY_SLOT = 50
# Displays per test script (the scripts start 2000 apart): 40 slots of 50,
# so the ranges of two scripts never overlap.
DISPLAY_SPAN = 2000


def display_base(first):
    """Display numbers for the matches of one test script, from first on
    (a multiple of DISPLAY_SPAN, one per script), a slot of DISPLAY_SLOT
    chosen by the process: parallel "xvfb-run -a" starts can pick the same
    display, and parallel test scripts must not either."""
    return first + os.getpid() % (DISPLAY_SPAN // DISPLAY_SLOT) * DISPLAY_SLOT


class Match:
    """One xboard match in its own directory: the engine first, fairymax
    (or second_command) second."""

    def __init__(self, first_command, ponder, display, files=None, time_control=None,
                 second_command=None, games=GAMES):
        self.dir = tempfile.mkdtemp(prefix="zorbel-match-")
        self.first_dir = os.path.join(self.dir, "first")
        self.second_dir = os.path.join(self.dir, "second")
        os.mkdir(self.first_dir)
        os.mkdir(self.second_dir)
        # Files the engine finds in its directory (a book).
        for name, path in (files or {}).items():
            shutil.copyfile(path, os.path.join(self.first_dir, name))
        # A settings file makes the engine keep its own PGN record as well.
        with open(os.path.join(self.first_dir, "config.dat"), "w") as f:
            f.write("LOGGING yes\n")
        self.pgn = os.path.join(self.dir, "games.pgn")
        if second_command is None:
            second_command = os.path.join(self.dir, "opponent.sh")
            with open(second_command, "w") as f:
                f.write(OPPONENT_SCRIPT)
            os.chmod(second_command, 0o755)
        env = dict(os.environ)
        env["PATH"] = PATH
        args = ["xvfb-run", "-n", str(display), "xboard", "-noGUI", "-xexit",
                "-saveSettingsOnExit", "false",
                "-settingsFile", os.path.join(self.dir, "xboardrc"),
                "-fcp", first_command, "-fd", self.first_dir,
                "-scp", second_command, "-sd", self.second_dir,
                "-matchGames", str(games)] + (time_control or TIME_CONTROL) + [
                "-saveGameFile", self.pgn, "-pgnExtendedInfo", "true",
                "-ponder" if ponder else "-xponder",
                "-matchPause", "500", "-xreuse", "-xreuse2",
                "-popupExitMessage", "false", "-popupMoveErrors", "false",
                "-soundProgram", "true",
                "-debug", "-nameOfDebugFile", os.path.join(self.dir, "debug.txt")]
        # Its own session, so that a stalled match is ended with everything
        # it started (xvfb-run, Xvfb, xboard, the engines) and nothing else.
        with open(os.path.join(self.dir, "xvfb.txt"), "w") as errors:
            self.proc = subprocess.Popen(args, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=errors,
                                         start_new_session=True)

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def opponent_crashed(self):
        """1 when a fairymax of this match has crashed (xboard notices that
        only when it next writes to it, so a game can stall on its turn)."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            # A zombie keeps its wait status (field 52): only a crash counts,
            # not the end of an engine that xboard let go after a game.
            if (name == "fairymax" and fields[0] == "Z" and int(fields[2]) == self.proc.pid
                    and len(fields) > 49 and int(fields[49]) & 0x7f in CRASH_SIGNALS):
                return True
        return False

    def display_failed(self):
        """1 when no X server could start on the match's display (another
        program holds it)."""
        return "Xvfb failed to start" in self.read("xvfb.txt")

    def finish(self, timeout):
        """The match's PGN text, or None when the opponent crashed."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if self.opponent_crashed():
                self.stop()
                self.proc.communicate()
                return None
            if time.monotonic() > deadline:
                self.stop()
                self.proc.communicate()
                raise AssertionError("the match did not end in time")
            time.sleep(0.5)
        self.proc.communicate()
        self.stop()
        if not os.path.exists(self.pgn):
            return ""
        with open(self.pgn, encoding="latin-1") as f:
            return f.read()

    def read(self, *parts):
        path = os.path.join(self.dir, *parts)
        if not os.path.exists(path):
            return ""
        with open(path, encoding="latin-1") as f:
            return f.read()

    def engine_pgn(self):
        return self.read("first", "zorbel.pgn")

    def close(self):
        if not os.environ.get("MATCH_DEBUG"):
            shutil.rmtree(self.dir, ignore_errors=True)


def endings(pgn):
    """(result, comment of the game end, 1 when the engine played white) of
    every game of a PGN file."""
    games = []
    for game in re.split(r"\n(?=\[Event )", pgn.strip()):
        result = re.search(r'\[Result "([^"]*)"\]', game)
        white = re.search(r'\[White "([^"]*)"\]', game)
        end = re.search(r"\{([^{}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", game)
        if result:
            games.append((result.group(1), end.group(1) if end else "",
                          bool(white and white.group(1).startswith("Zorbel"))))
    return games


def opponent_failed(result, ending, engine_white):
    """fairymax sometimes dies or falls silent here; such a game says nothing
    about the engine under test, and its match is played again."""
    if "second chess program" in ending:
        return True
    engine_won = result == ("1-0" if engine_white else "0-1")
    return "on time" in ending and engine_won


def play(test, label, command, ponder, display, files=None, check=None, time_control=None,
         timeout=90, games=GAMES):
    """Plays one match against fairymax (again when the opponent failed) and
    checks its games; check, when given, then looks at the finished match as
    well."""
    retries = []
    for attempt in range(ATTEMPTS):
        match = Match(command, ponder, display + attempt, files, time_control, games=games)
        try:
            try:
                pgn = match.finish(timeout=timeout)
            except AssertionError:
                raise AssertionError("%s: the match did not end in time (%s)" % (label, match.dir))
            if pgn is None:
                retries.append("fairymax crashed")
                continue
            if not pgn and match.display_failed():
                retries.append("display %d in use" % (display + attempt))
                continue
            found = endings(pgn)
            failed = [game for game in found if opponent_failed(*game)]
            if failed:
                retries.append(str(failed))
                continue
            # A crash between two games ends the match without a record.
            if len(found) < games and "second chess program" in match.read("debug.txt"):
                retries.append("short match: %s" % found)
                continue
            test.assertEqual(len(found), games, "%s: %s" % (label, pgn[-3000:]))
            for result, ending, _ in found:
                test.assertIn(result, ("1-0", "0-1", "1/2-1/2"), "%s: %s" % (label, pgn[-3000:]))
                test.assertNotRegex(ending, BAD_ENDINGS, "%s: %s" % (label, pgn[-3000:]))
            if not label.startswith("uci"):
                # The engine's own record: one game per result.
                own = match.engine_pgn()
                test.assertEqual(len(re.findall(r"\[Result ", own)), games, own[-2000:])
                # xboard reads "Illegal move" as the refusal of its last
                # move: the engine says it about moves only.
                test.assertNotIn("<first : Illegal move", match.read("debug.txt"))
            if check:
                check(match, pgn)
            return
        finally:
            match.stop()
            match.close()
    test.fail("%s: the opponent failed in every attempt: %s" % (label, retries))


def play_all(test, base, matches):
    """Plays the matches at once, each a dict of play's arguments after the
    display (label and command first); match i takes displays from
    base + 10 * i. Fails with the faults of every match."""
    errors = []

    def run(i, arguments):
        try:
            play(test, arguments.pop("label"), arguments.pop("command"), display=base + 10 * i,
                 **arguments)
        except AssertionError as e:
            errors.append(str(e))

    threads = [threading.Thread(target=run, args=(i, dict(m))) for i, m in enumerate(matches)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    test.assertEqual(errors, [])
