-- words: 300,000 generated words split and counted in a map! through paths, three rounds
local parts = {}
for i = 1, 300000 do parts[i] = "w" .. (i % 1009 * 7919 % 1009) end
local text = table.concat(parts, " ")

local counts, distinct
for _ = 1, 3 do
  counts = {}
  distinct = 0
  for w in string.gmatch(text, "[^ ]+") do
    local seen = counts[w]
    if not seen then distinct = distinct + 1 end
    counts[w] = (seen or 0) + 1
  end
end
print(distinct)
print(counts["w0"])
print(counts["w1008"])
