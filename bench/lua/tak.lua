-- tak: the Takeuchi function tak 24 16 8, three times
local function tak(x, y, z)
  if y < x then return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end
  return z
end

local result = 0
for _ = 1, 3 do result = tak(24, 16, 8) end
print(result)
