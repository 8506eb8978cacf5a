"""walk: a block of 100,000 integers walked with foreach and read with pick and b/:i, 20 rounds"""


def main():
    n = 100000
    b = [i * 7 % 1000 for i in range(1, n + 1)]
    total = 0
    larger = 0
    for _ in range(20):
        for x in b:
            total = total + x
        for i in range(1, n + 1):
            if b[i - 1] > b[n - i]:
                larger = larger + 1
    print(total)
    print(larger)


main()
