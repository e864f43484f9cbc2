"""Odd numeric and file arguments of console commands: numbers beyond the
int range saturate instead of wrapping, search windows stay in the score
range, and loadfen never reads an endless line to its end."""
import re
import unittest

import engine

PROMPT = "Zorbel> "


class Arguments(unittest.TestCase):
    def run_lines(self, cases, files=None):
        with engine.Engine(files=files) as e:
            e.expect(PROMPT)
            for line, expected in cases:
                e.send(line)
                e.expect(expected, 20)
                e.expect(PROMPT)
            e.send("quit")
            e.expect("Bye!")
            self.assertEqual(e.wait_exit(5), 1)

    def test_numbers_saturate(self):
        self.run_lines([
            ("perft 4294967297", re.escape("Perft depth 2147483647 is too deep (at most 31).\n")),
            ("perft 99999999999", re.escape("Perft depth 2147483647 is too deep (at most 31).\n")),
            ("quies -2147483648 2147483647", re.escape("Resultado Quiesce(-32767,32767) = ")),
            ("quies 4294967346 4294967396", re.escape("Resultado Quiesce(32767,32767) = ")),
            ("dprune -2147483648", re.escape("beta: -32767\n")),
        ])

    def test_loadfen_stops_at_an_overlong_line(self):
        fen = "6k1/5ppp/8/8/8/8/8/R5K1 w - -"
        files = {"long.txt": "x" * 100000,  # one line, no line feed
                 "two.txt": "y" * 300 + "\n" + fen + "\n"}
        start_key = None
        with engine.Engine(files=files) as e:
            e.expect(PROMPT)
            e.send("hash")
            start_key = e.expect(r"([0-9A-F]{8,16})\n").group(1)
            for name in ("long.txt", "two.txt"):
                e.send("loadfen %s 2" % name)
                e.expect(re.escape("Error!!! (Line exceeds maximum legnth)\n"), 5)
                e.expect(PROMPT)
                # The reading stopped on the long first line, which is no
                # position: the start position stays.
                e.send("hash")
                self.assertEqual(e.expect(r"([0-9A-F]{8,16})\n").group(1), start_key)
            e.send("quit")
            self.assertEqual(e.wait_exit(5), 1)


if __name__ == "__main__":
    engine.main()
