-- grid: Conway's life on a 60x60 torus for 400 generations, the cells in a table of tables read and set by two indexes
local size = 60
local function make_grid()
  local g = {}
  for i = 1, size do
    local row = {}
    for j = 1, size do row[j] = 0 end
    g[i] = row
  end
  return g
end
local grid = make_grid()
local next_grid = make_grid()
for i = 1, size do
  for j = 1, size do
    if (i * 7 + j * 13) % 5 == 0 then grid[i][j] = 1 end
  end
end

for _ = 1, 400 do
  for i = 1, size do
    local up = i == 1 and size or i - 1
    local down = i == size and 1 or i + 1
    for j = 1, size do
      local left = j == 1 and size or j - 1
      local right = j == size and 1 or j + 1
      local n = grid[up][left] + grid[up][j] + grid[up][right] + grid[i][left] + grid[i][right]
        + grid[down][left] + grid[down][j] + grid[down][right]
      local alive = n == 3 or (n == 2 and grid[i][j] == 1)
      next_grid[i][j] = alive and 1 or 0
    end
  end
  grid, next_grid = next_grid, grid
end
local alive = 0
for _, row in ipairs(grid) do
  for _, cell in ipairs(row) do alive = alive + cell end
end
print(alive)
