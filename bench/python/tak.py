"""tak: the Takeuchi function tak 24 16 8, three times"""


def tak(x, y, z):
    if y < x:
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    return z


def main():
    result = 0
    for _ in range(3):
        result = tak(24, 16, 8)
    print(result)


main()
