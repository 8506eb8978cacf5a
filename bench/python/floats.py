"""floats: pi by the midpoint rule over 4 / (1 + x * x), 3 million steps, in a function with locals"""

import math


def integrate(n):
    total = 0.0
    step = 1.0 / n
    for i in range(1, n + 1):
        x = (i - 0.5) * step
        total = total + 4.0 / (1.0 + x * x)
    return total * step


def main():
    print(math.floor(integrate(3000000) * 100000000))


main()
