local function add(a, b)
  local sum = a + b
  return sum
end
local total = add(2, 3)
print("total is " .. total)
