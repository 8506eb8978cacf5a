"""text: a description built in a function with locals, either, pick and append, 500,000 times"""

NAMES = ["ant", "bee", "cat", "dog", "eel"]


def describe(n):
    s = ""
    k = n % 5
    s += NAMES[k]
    s += "-even:" if n % 2 == 0 else "-odd:"
    s += str(n)
    return s


def main():
    total = 0
    for i in range(1, 500001):
        total += len(describe(i))
    print(total)
    print(describe(12345))


main()
