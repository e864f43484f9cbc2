"""Interactive driver for end-to-end tests.

Starts the built program in a fresh temporary directory, sends it one line
at a time and waits, with a timeout, for the reply it expects: a line
already waiting changes what the engine does, so tests never send ahead.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BINARY = None
FIXTURES = os.environ.get(
    "ZORBEL_FIXTURES", os.path.join(os.path.dirname(__file__), "..", "fixtures"))
SHARED_DATA = os.environ.get(
    "ZORBEL_SHARED_DATA",
    os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data"))


def latin1(text):
    return text.encode("latin-1") if isinstance(text, str) else text


class Engine:
    """One running engine. Output is kept as bytes (Latin-1 text)."""

    def __init__(self, files=None, directory=None, stdin_data=None, args=None,
                 binary=None):
        self.own_dir = directory is None
        self.dir = directory or tempfile.mkdtemp(prefix="zorbel-e2e-")
        for name, content in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(latin1(content))
        self.out = b""
        self.err = b""
        self.pos = 0
        self.lock = threading.Condition()
        self.proc = subprocess.Popen(
            [binary or BINARY] + (args or []), cwd=self.dir,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, bufsize=0)
        self.readers = [threading.Thread(target=self._pump, args=(self.proc.stdout, "out"), daemon=True),
                        threading.Thread(target=self._pump, args=(self.proc.stderr, "err"), daemon=True)]
        for t in self.readers:
            t.start()
        if stdin_data is not None:
            self.proc.stdin.write(latin1(stdin_data))
            self.close_input()

    def _pump(self, stream, which):
        while True:
            # The unbuffered pipe has no read1: one byte per read fell far
            # behind a search's output. os.read returns what is there.
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                break
            with self.lock:
                if which == "out":
                    self.out += chunk
                else:
                    self.err += chunk
                self.lock.notify_all()

    def send(self, line, end="\n"):
        """Sends one line (a line feed is added)."""
        self.proc.stdin.write(latin1(line) + latin1(end))
        self.proc.stdin.flush()

    def send_raw(self, data):
        self.proc.stdin.write(latin1(data))
        self.proc.stdin.flush()

    def close_input(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass

    def expect(self, pattern, timeout=10.0):
        """Waits until the output after the last match matches pattern (a
        regular expression, str or bytes) and returns the match; the next
        expect starts after it."""
        regex = re.compile(latin1(pattern) if isinstance(pattern, str) else pattern)
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                m = regex.search(self.out, self.pos)
                if m:
                    self.pos = m.end()
                    return m
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not any(t.is_alive() for t in self.readers[:1])):
                    m = regex.search(self.out, self.pos)
                    if m:
                        self.pos = m.end()
                        return m
                    raise AssertionError(
                        "timed out waiting for %r\n--- unread output ---\n%s\n--- stderr ---\n%s"
                        % (pattern, self.out[self.pos:].decode("latin-1")[-4000:],
                           self.err.decode("latin-1")[-2000:]))
                self.lock.wait(min(left, 0.05))

    def reply(self, line, prompt=b"\rZorbel> ", timeout=10.0):
        """Sends a line and returns what is printed before the next prompt
        (cut out of the output, not matched, so long output stays cheap)."""
        self.send(line)
        with self.lock:
            start = self.pos
        m = self.expect(re.escape(latin1(prompt)), timeout)
        return self.out[start:m.start()]

    def expect_line(self, text, timeout=10.0):
        """Waits for a whole output line equal to text."""
        return self.expect(b"(?m)^" + re.escape(latin1(text)) + b"\r?$", timeout)

    def expect_message(self, text, timeout=10.0):
        """Waits for a message: text at the end of a line (a message follows
        the prompt on its line)."""
        return self.expect(re.escape(latin1(text)) + b"\n", timeout)

    def sync(self, n, timeout=30.0):
        """Sends "ping n" and returns everything printed before its "pong n".
        Cut out of the output rather than matched with a leading "(?s)(.*?)",
        whose search is quadratic in the output and stalls the reader behind
        long thinking."""
        self.send("ping %d" % n)
        with self.lock:
            start = self.pos
        m = self.expect(b"pong %d\r?\n" % n, timeout)
        return self.out[start:m.start()].decode("latin-1")

    def unread(self):
        with self.lock:
            return self.out[self.pos:]

    def wait_quiet(self, seconds=0.3):
        """Returns the output that arrives within the given time."""
        time.sleep(seconds)
        with self.lock:
            data = self.out[self.pos:]
            self.pos = len(self.out)
            return data

    def wait_exit(self, timeout=10.0):
        """Waits for the program to end and for its last output to be read;
        returns the exit status."""
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("the engine did not exit within %.1f s" % timeout)
        for t in self.readers:
            t.join(5)
        return status

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))

    def close(self):
        if self.proc.poll() is None:
            self.close_input()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for t in self.readers:
            t.join(2)
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except (OSError, ValueError):
                pass
        if self.own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def console_replies(lines, config=None):
    """Runs lines at the console prompt of a fresh engine (with config.dat
    when given) and returns what each printed; checks that quit ends it."""
    files = {"config.dat": config} if config else None
    with Engine(files=files) as e:
        e.expect("\rZorbel> ")
        replies = [e.reply(line) for line in lines]
        e.send("quit")
        status = e.wait_exit(5)
    if status != 1:
        raise AssertionError("quit ended the engine with status %r" % status)
    return replies


def main():
    """Entry point of every test script: --bin names the program."""
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.bin)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
