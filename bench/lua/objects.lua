-- objects: an object's fields set and its function called through paths, 1 million times
local counter = {x = 0, total = 0}
function counter:step(d)
  self.x = self.x + d
  self.total = (self.total + self.x) & 65535
end

for _ = 1, 1000000 do
  counter.x = counter.x + 1
  counter:step(1)
end
print(counter.x)
print(counter.total)
