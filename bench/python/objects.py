"""objects: an object's fields set and its function called through paths, 1 million times"""


class Counter:
    def __init__(self):
        self.x = 0
        self.total = 0

    def step(self, d):
        self.x = self.x + d
        self.total = (self.total + self.x) & 65535


def main():
    counter = Counter()
    for _ in range(1000000):
        counter.x = counter.x + 1
        counter.step(1)
    print(counter.x)
    print(counter.total)


main()
