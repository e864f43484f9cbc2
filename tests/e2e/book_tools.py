"""Helpers of the book tests: a session at the book-administration prompt
and books made there with "edit", one line at a time."""
import os
import re
import shutil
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


def wait_err(e, text, timeout=10.0):
    """Waits until the error stream holds text (it has a pipe of its own, so
    it may arrive after the prompt); returns its lines."""
    text = engine.latin1(text)
    deadline = time.monotonic() + timeout
    while text not in e.err:
        if time.monotonic() > deadline:
            raise AssertionError("no %r on the error stream: %r" % (text, e.err))
        time.sleep(0.02)
    return e.err.decode("latin-1").splitlines()
