"""words: 300,000 generated words split and counted in a map! through paths, three rounds"""


def main():
    text = ""
    for i in range(1, 300001):
        if i > 1:
            text += " "
        text += "w"
        text += str(i % 1009 * 7919 % 1009)
    counts = {}
    for _ in range(3):
        counts = {}
        for w in text.split(" "):
            counts[w] = 1 + counts.get(w, 0)
    print(len(counts))
    print(counts["w0"])
    print(counts["w1008"])


main()
