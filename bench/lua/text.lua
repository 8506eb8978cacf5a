-- text: a description built in a function with locals, either, pick and append, 500,000 times
local names = {"ant", "bee", "cat", "dog", "eel"}

local function describe(n)
  local s = ""
  local k = n % 5 + 1
  s = s .. names[k]
  if n % 2 == 0 then s = s .. "-even:" else s = s .. "-odd:" end
  s = s .. n
  return s
end

local total = 0
for i = 1, 500000 do total = total + #describe(i) end
print(total)
print(describe(12345))
