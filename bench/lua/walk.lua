-- walk: a block of 100,000 integers walked with foreach and read with pick and b/:i, 20 rounds
local n = 100000
local b = {}
for i = 1, n do b[i] = i * 7 % 1000 end

local sum = 0
local larger = 0
for _ = 1, 20 do
  for _, x in ipairs(b) do sum = sum + x end
  for i = 1, n do
    if b[i] > b[n + 1 - i] then larger = larger + 1 end
  end
end
print(sum)
print(larger)
