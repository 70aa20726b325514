-- The demo's scripted session: the player runs it with "-cl" beside the
-- compiled game. It clicks and presses keys through "createEvent", waits
-- after each step until the game shows the state it expects (at most a
-- number of frames, so that a slow machine only takes longer), checks that
-- state and writes one line for it into the log:
--
--   DEMO STEP name frame N: what it saw
--   DEMO SAVED record        the state the bookmark keeps
--   DEMO HOLD name frame N   the picture stays here until the run's last frame
--   DEMO PASS frame N        every step passed
--   DEMO FAIL line L frame N: reason
--
-- On a pass, a failure or at the step named by DEMO_HOLD the game stands
-- still (engine paused, no more input), so the run's screenshot ("-ss",
-- taken at its last frame) shows that very frame.
--
-- Settings from the environment (the demo's runner sets them):
--   DEMO_SESSION     "full" (the whole session) or "resume" (a fresh player
--                    presses L first and finds DEMO_SAVED again)
--   DEMO_SAVED       the record a full session logged with DEMO SAVED
--   DEMO_HOLD        the step whose frame the screenshot shows (default: the last)
--   DEMO_LAST_FRAME  the run's "-fr" count: the session fails before it

local session = os.getenv("DEMO_SESSION") or "full"
local holdAt = os.getenv("DEMO_HOLD") or ""
local lastFrame = tonumber(os.getenv("DEMO_LAST_FRAME") or "") or 0
local expectedSaved = os.getenv("DEMO_SAVED") or ""

local frame, done = 0, false
local steps, current, waited, acted = {}, 1, 0, false

---------------------------------------------------------------- what the game shows

local function name(o)
    if o == nil or o == emptyObject then return "none" end
    return o:getName()
end
local function skipper() return getObject("Characters[Skipper]") end
local function master() return getObject("Characters[HarbourMaster]") end
local function barrel() return getObject("Objects[Barrel]") end
local function sceneName() return name(game.GameCurrentScene) end
local function standing(c) return c.CharacterState == 2 end
local function items()
    local list = {}
    for _, item in ipairs(skipper().CharacterItems or {}) do list[#list + 1] = name(item) end
    return #list > 0 and table.concat(list, "+") or "none"
end
local function barrelShown() return barrel().ObjectDestVisibility > 0 end
local function asked() return getObject("DialogParts[AskRope]").DialogPartUsed end

-- What a savegame must keep, as one comparable line.
local function record()
    local p = skipper().CharacterPosition
    return string.format("scene=%s x=%d y=%d dir=%d items=%s barrel=%s asked=%s", sceneName(), math.floor(p.x + 0.5),
        math.floor(p.y + 0.5), skipper().CharacterDirection, items(), barrelShown() and "shown" or "hidden",
        tostring(asked()))
end
local function parse(line)
    local r = {}
    for k, v in line:gmatch("(%w+)=(%S+)") do r[k] = v end
    return r
end

-- The action text the game builds under the mouse, as the hook sees it.
local actionText = ""
function demoActionText(point, text)
    actionText = text
    return text
end
registerHookFunction("getActionText", "demoActionText")

-- The texts shown now (by the name of their text), and how many frames of
-- the harbour master's reply show him talking.
local shown, replyFrames, replyTalkFrames = {}, 0, 0
function demoTextStarted(text) shown[name(text)] = true end
function demoTextStopped(text) shown[name(text)] = nil end
registerEventHandler("textStarted", "demoTextStarted")
registerEventHandler("textStopped", "demoTextStopped")
local function showing(textName) return shown[textName] == true end
-- The current text has been placed for drawing: it is placed at its first
-- frame on screen, so it still has its start position (0, 0) before.
local function placed()
    local t = game.GameCurrentText
    if t == nil or t == emptyObject then return false end
    return t.TextPosition.x ~= 0 or t.TextPosition.y ~= 0
end
local function silent() return next(shown) == nil end

---------------------------------------------------------------- input

local pending = {}
-- A click: the button goes down in one frame and up in the next.
local function click(x, y, right)
    local down = right and 4 or 0
    pending[#pending + 1] = function() createEvent(down, x, y) end
    pending[#pending + 1] = function() createEvent(down + 1, x, y) end
end
local function press(key)
    pending[#pending + 1] = function() createEvent(10, 320, 240, key, 0) end
    pending[#pending + 1] = function() createEvent(11, 320, 240, key, 0) end
end
local KEY_S, KEY_L = 115, 108

---------------------------------------------------------------- the steps

local function lineOfCaller(level) return debug.getinfo(level + 1, "l").currentline end

-- A step: `act` gives the input once, `ready` is the state waited for (at
-- most `bound` frames), `check` raises a failure with `expect` and returns
-- what the step saw.
local function step(stepName, bound, act, ready, check)
    steps[#steps + 1] = {name = stepName, bound = bound, act = act, ready = ready, check = check,
        line = lineOfCaller(2)}
end

local failure = nil
-- Fails the session when `ok` is false, naming the line of the check.
local function expect(ok, what)
    if not ok then
        failure = {line = lineOfCaller(2), reason = what}
        error(failure, 0)
    end
end

local saved = nil

if session == "full" then
    step("start", 300, nil,
        function() return sceneName() == "Harbour" and standing(skipper()) end,
        function()
            expect(items() == "none", "the Skipper's inventory at the start: " .. items())
            return record()
        end)
    step("hover", 120, function() pending[#pending + 1] = function() createEvent(4, 222, 380) end end,
        function() return name(game.GameCurrentObject) == "Barrel" and actionText:find("barrel") ~= nil end,
        function() return "action text [" .. actionText .. "]" end)
    step("look", 300, function() pending[#pending + 1] = function() createEvent(5, 222, 380) end end,
        function() return showing("BarrelLook") and skipper().CharacterState == 4 and placed() end,
        function()
            -- The Skipper walked to the barrel and says his line over his head:
            -- centred on him (a centred text's position is its middle), above
            -- his sprite, which is 90 pixels high.
            local t, p = game.GameCurrentText, skipper().CharacterPosition
            local at = t.TextPosition
            expect(t.TextAlignment == eAlignCentered and math.abs(at.x - p.x) <= 2 and at.y < p.y - 90 and
                at.y > p.y - 140, string.format("the comment (alignment %d) is placed at %d,%d, not over the " ..
                "Skipper at %d,%d", t.TextAlignment, at.x, at.y, math.floor(p.x + 0.5), math.floor(p.y + 0.5)))
            -- The comment is there; it need not be read to the end.
            system.skipText()
            return string.format("comment shown over the Skipper at x=%d, the Skipper talks", at.x)
        end)
    step("quiet", 300, nil, function() return silent() and standing(skipper()) end,
        function() return "the comment is over" end)
    step("use", 600, function() click(222, 380) end,
        function() return items() == "Rope" and not barrelShown() and standing(skipper()) end,
        function()
            expect(skipper().CharacterDirection == 90, "the Skipper faces the barrel, not " ..
                skipper().CharacterDirection)
            return record()
        end)
    step("exit", 600, function() click(340, 420) end,
        function() return sceneName() == "Quay" and standing(skipper()) end,
        function() return record() end)
    step("dialog", 600, function() click(470, 380) end,
        function() return name(game.GameDialog) == "Chat" and standing(skipper()) end,
        function() return "dialog Chat offered" end)
    step("choose", 600, function() click(120, 404) end,
        function() return showing("ReplyLine") end,
        function() return "the harbour master answers" end)
    step("replied", 900, nil,
        function()
            if showing("ReplyLine") then
                replyFrames = replyFrames + 1
                if master().CharacterState == 4 and master().CharacterAnimState == 2 then
                    replyTalkFrames = replyTalkFrames + 1
                end
            end
            return silent() and standing(master()) and name(game.GameDialog) == "none"
        end,
        function()
            expect(replyFrames > 5, "the reply showed for " .. replyFrames .. " frames only")
            -- Every frame of the line but the one that started it shows the talk.
            expect(replyTalkFrames >= replyFrames - 1,
                "the master talked in " .. replyTalkFrames .. " of " .. replyFrames .. " frames of his line")
            expect(master().CharacterAnimState == 3, "the master stands after his line")
            expect(asked(), "the chosen line counts as used")
            return string.format("reply shown %d frames, talking in %d; dialog closed", replyFrames, replyTalkFrames)
        end)
    step("back", 600, function() click(18, 400) end,
        function() return sceneName() == "Harbour" and standing(skipper()) end,
        function() return record() end)
    step("save", 300, function() press(KEY_S) end,
        function()
            local f = io.open(localAppDir .. "Savegames/bookmark01.dat", "rb")
            if f then f:close() end
            return f ~= nil
        end,
        function()
            saved = record()
            print("DEMO SAVED " .. saved)
            return saved
        end)
    step("away", 600, function() click(150, 462) end,
        function()
            local p = skipper().CharacterPosition
            return standing(skipper()) and math.abs(p.x - parse(saved).x) > 40
        end,
        function() return record() end)
    step("load", 300, function() press(KEY_L) end,
        function() return record() == saved end,
        function() return record() end)
elseif session == "resume" then
    step("start", 300, nil,
        function() return sceneName() == "Harbour" and standing(skipper()) end,
        function()
            expect(expectedSaved ~= "", "DEMO_SAVED names no saved state")
            expect(record() ~= expectedSaved, "the fresh game already shows the saved state")
            return record()
        end)
    step("load", 300, function() press(KEY_L) end,
        function() return record() == expectedSaved end,
        function() return record() end)
else
    print("DEMO FAIL line " .. lineOfCaller(1) .. " frame 0: unknown DEMO_SESSION " .. session)
    done = true
end

---------------------------------------------------------------- the frame

-- The game stands still from here: the run's last frame shows this one.
local function hold()
    done = true
    pending = {}
    system.pauseEngineUpdate = true
    -- Nothing moves any more: the frames up to the last need no pacing.
    game.GameLimitFramerate = 0
end

local function fail(line, reason)
    print(string.format("DEMO FAIL line %d frame %d: %s", line, frame, reason))
    hold()
end

local function advance()
    if #pending > 0 then
        table.remove(pending, 1)()
        return
    end
    local s = steps[current]
    if not acted then
        acted, waited = true, 0
        if s.act then s.act() end
        if #pending > 0 then return end
    end
    waited = waited + 1
    if not s.ready() then
        if waited > s.bound then
            fail(s.line, string.format("step %s: the state did not come within %d frames (%s)", s.name, s.bound,
                record()))
        end
        return
    end
    print(string.format("DEMO STEP %s frame %d: %s", s.name, frame, s.check()))
    current, acted = current + 1, false
    if s.name == holdAt then
        print(string.format("DEMO HOLD %s frame %d", s.name, frame))
        hold()
    elseif current > #steps then
        print(string.format("DEMO PASS frame %d", frame))
        hold()
    end
end

function demoFrame()
    frame = frame + 1
    if done then return end
    if lastFrame > 0 and frame >= lastFrame - 1 then
        fail(steps[current].line, "the run reached its last frame in step " .. steps[current].name)
        return
    end
    local ok, err = xpcall(advance, function(e)
        if type(e) == "table" then return e end
        return {trace = debug.traceback(tostring(e), 2), message = tostring(e)}
    end)
    if not ok then
        if err.reason then
            fail(err.line, err.reason)
        else
            -- A script error: its own line when the message names one.
            local line = tonumber(err.message:match("controller[^:]*:(%d+):")) or steps[current].line
            fail(line, "script error: " .. err.message)
            print(err.trace)
        end
    end
end
registerEventHandler("mainLoop", "demoFrame")
