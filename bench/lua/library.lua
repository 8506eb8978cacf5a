-- library: the library's //, mod, max, absolute and round called in a loop, 300,000 times
-- `round` rounds half away from zero, as Xol's does.
local function round(x)
  if x >= 0 then return math.floor(x + 0.5) end
  return -math.floor(-x + 0.5)
end

local total = 0
for i = 1, 300000 do
  total = total + i % 7 + (i - 150000) % 13 + math.max(3, i % 10) + math.abs(5 - i % 11)
  total = (total + round(i / 4)) % 1000000
end
print(total)
