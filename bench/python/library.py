"""library: the library's //, mod, max, absolute and round called in a loop, 300,000 times"""

import math


def round_half_away(x):
    """Rounds half away from zero, as Xol's round does."""
    if x >= 0:
        return math.floor(x + 0.5)
    return -math.floor(-x + 0.5)


def main():
    total = 0
    for i in range(1, 300001):
        total = total + i % 7 + (i - 150000) % 13 + max(3, i % 10) + abs(5 - i % 11)
        total = (total + round_half_away(i / 4)) % 1000000
    print(total)


main()
