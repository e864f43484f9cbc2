"""The program starts in an empty directory and ends on end of input."""
import unittest

import engine


class Smoke(unittest.TestCase):
    def test_end_of_input_ends_the_program(self):
        with engine.Engine(stdin_data="") as e:
            self.assertEqual(e.wait_exit(5), 1)


if __name__ == "__main__":
    engine.main()
