-- Draws the demo game's pictures and its one voiced line.
--
--   lua5.4 draw.lua OUTDIR
--
-- writes OUTDIR/pics/*.svg (the Quay, the Skipper, the harbour master, the
-- barrel, the rope, the interface and the cursor), OUTDIR/speech/reply.wav
-- and its lip-sync cues OUTDIR/speech/reply.wav.tsv. Everything is computed
-- from fixed numbers, so two runs write the same bytes. Any failure stops
-- the script with a non-zero status, and with it the build.

local out = assert(arg[1], "usage: lua5.4 draw.lua OUTDIR")

local function mkdir(path)
    -- One argument, quoted: the folder name comes from the build, not a user.
    local ok = os.execute("mkdir -p '" .. path:gsub("'", "'\\''") .. "'")
    if not ok then error("cannot create " .. path) end
end

local function write(name, bytes)
    local f = assert(io.open(out .. "/" .. name, "wb"))
    assert(f:write(bytes))
    assert(f:close())
end

local function svg(w, h, body)
    return string.format('<?xml version="1.0" encoding="UTF-8"?>\n' ..
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s</svg>\n',
        w, h, w, h, table.concat(body, "\n"))
end

-- Numbers in the C locale's form, without float noise.
local function n(v) return string.format("%.1f", v):gsub("%.0$", "") end

mkdir(out .. "/pics")
mkdir(out .. "/speech")

---------------------------------------------------------------- the Quay
do
    local b = {
        '<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">' ..
        '<stop offset="0" stop-color="#9cc3e0"/><stop offset="1" stop-color="#e8d7b0"/></linearGradient></defs>',
        '<rect width="640" height="260" fill="url(#sky)"/>',
        '<rect y="200" width="640" height="100" fill="#2f6f93"/>',
        -- the warehouse behind the quay
        '<rect x="360" y="120" width="240" height="150" fill="#9a4b3b" stroke="#5a2a20" stroke-width="4"/>',
        '<path d="M350 124 L480 60 L610 124 Z" fill="#5a2a20"/>',
        '<rect x="450" y="190" width="60" height="80" fill="#3b2418"/>',
        -- the quay's stones
        '<rect y="270" width="640" height="210" fill="#8a8f96"/>',
    }
    for row = 0, 6 do
        local y = 270 + row * 30
        b[#b + 1] = string.format('<line x1="0" y1="%d" x2="640" y2="%d" stroke="#6c7178" stroke-width="2"/>', y, y)
        for col = 0, 10 do
            local x = col * 64 + (row % 2) * 32
            b[#b + 1] = string.format('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="#6c7178" stroke-width="2"/>',
                x, y, x, y + 30)
        end
    end
    -- bollards and the way back to the pier on the left
    b[#b + 1] = '<rect x="0" y="300" width="36" height="150" fill="#7a5a3a"/>'
    b[#b + 1] = '<rect x="250" y="282" width="22" height="26" rx="6" fill="#2b2b2b"/>'
    b[#b + 1] = '<rect x="560" y="282" width="22" height="26" rx="6" fill="#2b2b2b"/>'
    write("pics/quay.svg", svg(640, 480, b))
end

---------------------------------------------------------------- characters
-- A figure drawn into a 40 x 90 box whose feet stand at (20, 90): the
-- animations place it at (-20, -90) from the character's position.
-- dir: 0 right, 90 away from the viewer, 180 left, 270 towards the viewer.
local function figure(look, dir, step, mouth)
    local b = {}
    local swing = ({0, 6, 0, -6})[step % 4 + 1]
    -- legs
    b[#b + 1] = string.format('<rect x="%s" y="62" width="8" height="28" fill="%s"/>', n(11 + swing / 2), look.legs)
    b[#b + 1] = string.format('<rect x="%s" y="62" width="8" height="28" fill="%s"/>', n(21 - swing / 2), look.legs)
    -- body and arms
    b[#b + 1] = string.format('<rect x="8" y="28" width="24" height="38" rx="4" fill="%s"/>', look.coat)
    b[#b + 1] = string.format('<rect x="3" y="%s" width="6" height="26" fill="%s"/>', n(30 - swing / 3), look.coat)
    b[#b + 1] = string.format('<rect x="31" y="%s" width="6" height="26" fill="%s"/>', n(30 + swing / 3), look.coat)
    -- head
    b[#b + 1] = '<circle cx="20" cy="18" r="10" fill="#f0c8a0"/>'
    -- hat: the one colour the checks look for
    b[#b + 1] = string.format('<rect x="8" y="2" width="24" height="9" fill="%s"/>', look.hat)
    if dir ~= 90 then
        local ex = ({[0] = 4, [180] = -4, [270] = 0})[dir]
        b[#b + 1] = string.format('<circle cx="%d" cy="16" r="1.6" fill="#202020"/>', 16 + ex)
        b[#b + 1] = string.format('<circle cx="%d" cy="16" r="1.6" fill="#202020"/>', 24 + ex)
        -- the mouth: shape 0 closed to 8 rest; open by the shape's number
        local open = mouth and ({1, 3, 5, 2, 4, 6, 3, 2, 1})[mouth + 1] or 1
        b[#b + 1] = string.format('<ellipse cx="%d" cy="23" rx="3.5" ry="%s" fill="#7a1f1f"/>', 20 + ex, n(open / 2))
    end
    return svg(40, 90, b)
end

local looks = {
    skipper = {coat = "#23407a", legs = "#3a3a3a", hat = "#ffd21f"},
    master = {coat = "#2e8b3e", legs = "#4a3a2a", hat = "#c02020"},
}
for _, dir in ipairs({0, 90, 180, 270}) do
    write(string.format("pics/skipper_stand_%d.svg", dir), figure(looks.skipper, dir, 0, 8))
    for step = 0, 3 do
        write(string.format("pics/skipper_walk_%d_%d.svg", dir, step), figure(looks.skipper, dir, step, 8))
    end
    -- Frame 0 is the rest pose; frames 1 to 9 the mouth shapes A to H and X.
    for shape = 0, 9 do
        write(string.format("pics/skipper_talk_%d_%d.svg", dir, shape),
            figure(looks.skipper, dir, 0, shape == 0 and 8 or shape - 1))
    end
end
write("pics/master_stand.svg", figure(looks.master, 270, 0, 8))
for shape = 0, 9 do
    write(string.format("pics/master_talk_%d.svg", shape), figure(looks.master, 270, 0, shape == 0 and 8 or shape - 1))
end

---------------------------------------------------------------- things
write("pics/barrel.svg", svg(44, 56, {
    '<rect x="2" y="4" width="40" height="50" rx="10" fill="#8b4513" stroke="#4a2508" stroke-width="3"/>',
    '<line x1="2" y1="18" x2="42" y2="18" stroke="#4a2508" stroke-width="3"/>',
    '<line x1="2" y1="40" x2="42" y2="40" stroke="#4a2508" stroke-width="3"/>',
    '<path d="M12 4 C18 -2 26 10 32 4" stroke="#d9a441" stroke-width="4" fill="none"/>',
}))
-- The rope as an inventory picture: a coil filling most of its 44 x 44 slot.
write("pics/rope.svg", svg(44, 44, {
    '<circle cx="22" cy="22" r="17" fill="none" stroke="#d9a441" stroke-width="7"/>',
    '<circle cx="22" cy="22" r="7" fill="#d9a441"/>',
}))

---------------------------------------------------------------- interface
do
    local b = {
        '<rect width="640" height="56" fill="#20242c"/>',
        '<line x1="0" y1="55" x2="640" y2="55" stroke="#c8b070" stroke-width="2"/>',
    }
    -- the two item slots
    for _, x in ipairs({520, 576}) do
        b[#b + 1] = string.format('<rect x="%d" y="4" width="48" height="48" fill="#343a46" stroke="#c8b070"/>', x)
    end
    write("pics/bar.svg", svg(640, 56, b))
end
local function command(name, colour, label)
    -- The active and the idle picture of a command button (76 x 40).
    for _, state in ipairs({"on", "off"}) do
        local fill = state == "on" and colour or "#454c5a"
        write(string.format("pics/%s_%s.svg", name, state), svg(76, 40, {
            string.format('<rect x="1" y="1" width="74" height="38" rx="6" fill="%s" stroke="#c8b070"/>', fill),
            string.format('<text x="38" y="27" font-family="DejaVu Sans" font-size="18" text-anchor="middle" ' ..
                'fill="#ffffff">%s</text>', label),
        }))
    end
end
command("look", "#2c7fb8", "Look")
command("use", "#d95f02", "Use")

write("pics/cursor.svg", svg(24, 24, {
    '<path d="M1 1 L1 20 L6 15 L10 23 L13 22 L9 14 L16 14 Z" fill="#ffffff" stroke="#000000" stroke-width="1.5"/>',
}))

---------------------------------------------------------------- the voice
-- The harbour master's reply: 1.6 seconds of a buzzing voice whose loudness
-- follows the syllables, 16-bit mono at 22050 Hz, and the mouth shapes
-- that go with it.
do
    local rate, seconds = 22050, 1.6
    local count = math.floor(rate * seconds)
    local samples = {}
    for i = 0, count - 1 do
        local t = i / rate
        local syllable = math.abs(math.sin(math.pi * t * 5))
        local voice = math.sin(2 * math.pi * 140 * t) + 0.5 * math.sin(2 * math.pi * 280 * t) +
            0.25 * math.sin(2 * math.pi * 560 * t)
        local v = math.floor(voice * syllable * 6000 + 0.5)
        samples[#samples + 1] = string.pack("<i2", v)
    end
    local data = table.concat(samples)
    write("speech/reply.wav", "RIFF" .. string.pack("<I4", 36 + #data) .. "WAVE" ..
        "fmt " .. string.pack("<I4I2I2I4I4I2I2", 16, 1, 1, rate, rate * 2, 2, 16) ..
        "data" .. string.pack("<I4", #data) .. data)
    local cues = {{0.00, "X"}, {0.10, "B"}, {0.30, "D"}, {0.50, "C"}, {0.70, "F"}, {0.90, "B"}, {1.10, "E"},
        {1.30, "A"}, {1.50, "X"}}
    local lines = {}
    for _, c in ipairs(cues) do lines[#lines + 1] = string.format("%.2f\t%s\n", c[1], c[2]) end
    write("speech/reply.wav.tsv", table.concat(lines))
end
