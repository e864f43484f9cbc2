"""Helpers of the book tests: a session at the book-administration prompt
and books made there with "edit", one line at a time."""
import os
import re
import shutil
import subprocess
import tempfile
import time

import engine

ADMIN = b"\rbook-admin> "
CONSOLE = b"\rZorbel> "
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def admin(e, line):
    """Sends a line at the book-administration prompt; what it printed."""
    return e.reply(line, prompt=ADMIN)


def enter(e):
    """From the console prompt into book administration."""
    e.expect(CONSOLE)
    out = e.reply("badmin", prompt=ADMIN)
    assert b"DB opened correctly\n" in out, out
    return out


def edit(e, move, answers):
    """Edits the record of move with the six answers (one line)."""
    e.send("edit " + move)
    e.expect(re.escape(b"white wins ("))
    out = admin(e, answers)
    assert out.endswith(b"Ok\n"), out
    return out


def make_book(e, lines):
    """Walks each line from the start position: a (move, answers) pair
    edits the record of move, a plain move is played. The engine stands at
    the book-administration prompt."""
    for line in lines:
        admin(e, "setboard " + START)
        for item in line:
            if isinstance(item, tuple):
                edit(e, *item)
            else:
                out = admin(e, item)
                assert b"Illegal" not in out, (item, out)


def write_book(directory, lines, name="libro"):
    """Makes the book name in directory with a session of its own (made as
    "libro" elsewhere and renamed: badmin creates only that one here)."""
    work = tempfile.mkdtemp(prefix="zorbel-book-")
    try:
        with engine.Engine(directory=work) as e:
            enter(e)
            make_book(e, lines)
            e.send("quit")
            e.expect(CONSOLE)
            e.send("quit")
            assert e.wait_exit(10) == 1
        for ext in ("ind", "bin"):
            shutil.move(os.path.join(work, "libro." + ext),
                        os.path.join(directory, "%s.%s" % (name, ext)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def wait_err(e, text, timeout=10.0, times=1):
    """Waits until the error stream holds text, as many times as given (it
    has a pipe of its own, so it may arrive after the prompt); returns its
    lines."""
    text = engine.latin1(text)
    deadline = time.monotonic() + timeout
    while e.err.count(text) < times:
        if time.monotonic() > deadline:
            raise AssertionError("no %r on the error stream: %r" % (text, e.err))
        time.sleep(0.02)
    return e.err.decode("latin-1").splitlines()


NOBODY = 65534


def book_bytes(directory, name="libro"):
    """The bytes of the book's two files."""
    files = []
    for ext in ("ind", "bin"):
        with open(os.path.join(directory, "%s.%s" % (name, ext)), "rb") as f:
            files.append(f.read())
    return files


def unwritable(directory, name="libro"):
    """Makes the book in directory impossible for the engine to write: its
    files read-only and, when the tests run as root (whom file modes do not
    stop), the engine run as user nobody, with the directory opened to it
    (for its log). Returns the Engine keyword arguments that start the
    engine so, or None and why when writing cannot be denied here."""
    paths = [os.path.join(directory, "%s.%s" % (name, ext)) for ext in ("ind", "bin")]
    for path in paths:
        os.chmod(path, 0o444)
    if os.geteuid() != 0:
        return {}, None
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None, "no setpriv to run the engine as nobody"
    os.chmod(directory, 0o777)
    run = [setpriv, "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    probe = "test -r '%s' && ! test -w '%s' && test -x '%s'" % (paths[0], paths[0], engine.BINARY)
    if subprocess.run(run + ["sh", "-c", probe]).returncode != 0:
        return None, "user nobody cannot reach the book and the engine here"
    return {"binary": setpriv, "args": run[1:] + [engine.BINARY]}, None
