"""grid: Conway's life on a 60x60 torus for 400 generations, the cells in a list of lists read and set by two indexes"""


def main():
    size = 60
    grid = [[0] * size for _ in range(size)]
    next_grid = [[0] * size for _ in range(size)]
    for i in range(1, size + 1):
        for j in range(1, size + 1):
            if (i * 7 + j * 13) % 5 == 0:
                grid[i - 1][j - 1] = 1
    for _ in range(400):
        for i in range(size):
            up = size - 1 if i == 0 else i - 1
            down = 0 if i == size - 1 else i + 1
            for j in range(size):
                left = size - 1 if j == 0 else j - 1
                right = 0 if j == size - 1 else j + 1
                n = (grid[up][left] + grid[up][j] + grid[up][right] + grid[i][left] + grid[i][right]
                     + grid[down][left] + grid[down][j] + grid[down][right])
                next_grid[i][j] = 1 if n == 3 or (n == 2 and grid[i][j] == 1) else 0
        grid, next_grid = next_grid, grid
    print(sum(sum(row) for row in grid))


main()
