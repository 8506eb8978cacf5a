-- floats: pi by the midpoint rule over 4 / (1 + x * x), 3 million steps, in a function with locals
local function integrate(n)
  local sum = 0.0
  local step = 1.0 / n
  for i = 1, n do
    local x = (i - 0.5) * step
    sum = sum + 4.0 / (1.0 + x * x)
  end
  return sum * step
end

print(math.floor(integrate(3000000) * 100000000))
