#pragma once

// A controller.lua that plays the game of the README and docs/guide.md as a
// player would: each step gives its input once (clicks and keys through
// createEvent) and then waits for the state it names, at most a number of
// frames, and writes one log line:
//
//   GUIDE STEP name frame N    the state came
//   GUIDE FAIL name: why       it did not (the player then exits with 1)
//   GUIDE PASS                 every step passed
//
// After the last step the player exits with 0, unless that step says `stay`:
// then the game stands still (engine paused, no frame limit) until the run's
// last frame, which its screenshot shows, and the step's state is checked
// again every frame up to that one (GUIDE FAIL name: no longer holds); or
// `quits`: its input quits the game, and the step passes once that input is
// given. A run whose frames end before its last step passed writes neither
// GUIDE PASS nor GUIDE FAIL (guideRanOut): its screenshot shows nothing yet.
//
// A click's press and release come in one frame: in two, a frame slower than
// the game's hold time (600 ms in the README's game, on a loaded machine)
// would turn the click into a hold, which does not walk. The frame then
// posts the release alone, which is all the engine acts on.
//
// Every value of the controller is local, so that a bookmark the game loads
// restores none of it; only the handlers' names are global, the same in
// every run.

#include <string>

namespace brntest {

// A shell block as a reader runs it from the top folder of the repository:
// its lines but the one that starts the player (it starts with `player`),
// whose arguments go to `play`.
inline std::string shellWithoutPlayer(const std::string& block, const std::string& player, std::string& play) {
    std::string script;
    for (size_t at = 0; at < block.size();) {
        const size_t nl = block.find('\n', at);
        const std::string line = block.substr(at, nl - at);
        at = nl == std::string::npos ? block.size() : nl + 1;
        if (line.rfind(player, 0) == 0)
            play = line.substr(player.size());
        else
            script += line + "\n";
    }
    return script;
}

// `steps`: Lua table entries {name = , act = function, ready = function
// [, bound = frames] [, stay = true] [, quits = true]}; `locals`: Lua before the table (local
// values the steps share). Helpers for them: click(x, y [, right]),
// press(keyCode), hero(), at(x, y) (the hero stands there), scene() (the
// current scene's name), cond(name) (a condition's value), items() (the
// hero's items, "A+B"), held() (the item in hand or "none"), shown[name]
// (a text of that name is shown), quiet() (no text is shown), dialog() (a
// dialog runs), exists(path), named(object).
inline std::string guideController(const std::string& steps, const std::string& locals = "") {
    return R"(local frame, current, waited, acted, pending = 0, 1, 0, false, {}
local shown = {}
local function click(x, y, right)
  local d = right and 4 or 0
  pending[#pending + 1] = function() createEvent(d, x, y) createEvent(d + 1, x, y) end
end
local function press(key)
  pending[#pending + 1] = function() createEvent(10, 320, 240, key, 0) end
  pending[#pending + 1] = function() createEvent(11, 320, 240, key, 0) end
end
local function named(o) if o == nil or o == emptyObject then return 'none' end return o:getName() end
local function hero() return getObject('Characters[Hero]') end
local function at(x, y)
  local p = hero().CharacterPosition
  return math.abs(p.x - x) <= 2 and math.abs(p.y - y) <= 2
end
local function scene() return named(game.GameCurrentScene) end
local function cond(n) return getObject('Conditions[' .. n .. ']').ConditionValue end
local function items()
  local l = {}
  for _, i in ipairs(hero().CharacterItems or {}) do l[#l + 1] = i:getName() end
  return table.concat(l, '+')
end
local function held() return named(game.GameUsedItem) end
local function quiet() return next(shown) == nil end
local function dialog() return named(game.GameDialog) ~= 'none' end
local function exists(f) local h = io.open(f, 'rb') if h then h:close() return true end return false end
function guideTextStarted(t) shown[t:getName()] = true end
function guideTextStopped(t) shown[t:getName()] = nil end
registerEventHandler('textStarted', 'guideTextStarted')
registerEventHandler('textStopped', 'guideTextStopped')
)" + locals +
           "\nlocal steps = {\n" + steps + "\n}\n" +
           R"(local function stop(failed, line)
  print(line)
  if failed then os.exit(1) end
end
local standing = false
function guideFrame()
  frame = frame + 1
  if standing then
    -- Again each frame: the window's getting the focus ends the pause.
    system.pauseEngineUpdate = true
    local last = steps[#steps]
    local ok, r = pcall(last.ready)
    if not (ok and r) then stop(true, 'GUIDE FAIL ' .. last.name .. ': no longer holds') end
    return
  end
  if #pending > 0 then table.remove(pending, 1)() return end
  local s = steps[current]
  if s == nil then return end
  if not acted then
    acted, waited = true, 0
    -- Its input ends the run: the log says so before.
    if s.quits then print('GUIDE PASS') end
    if s.act then s.act() end
    if #pending > 0 then return end
  end
  if s.quits then return end
  waited = waited + 1
  local ok, r = pcall(s.ready)
  if not ok then stop(true, 'GUIDE FAIL ' .. s.name .. ': ' .. tostring(r)) return end
  if r then
    print('GUIDE STEP ' .. s.name .. ' frame ' .. frame)
    current, acted = current + 1, false
    if current <= #steps then return end
    print('GUIDE PASS')
    if not s.stay then os.exit(0) end
    standing = true
    system.pauseEngineUpdate = true
    game.GameLimitFramerate = 0
  elseif waited > (s.bound or 900) then
    local p = hero().CharacterPosition
    stop(true, string.format('GUIDE FAIL %s: not within %d frames (scene %s, hero at %d,%d, in hand %s, items %s)',
      s.name, s.bound or 900, scene(), p.x, p.y, held(), items()))
  end
end
registerEventHandler('mainLoop', 'guideFrame')
)";
}

// Whether a run's frames ended before its steps did: the log has neither
// the pass nor a failure.
inline bool guideRanOut(const std::string& log) {
    return log.find("GUIDE PASS") == std::string::npos && log.find("GUIDE FAIL") == std::string::npos;
}

struct GuideOutcome {
    int status = 0;
    std::string log;
};

// Plays a controller's game: `run(frames)` starts the player with that frame
// bound and gives back its outcome. A run whose frames ended before its steps
// did is played again with four times the frames, twice at most: the count
// bounds the wait for the steps' states, it does not stand in for their time.
template <class Run>
GuideOutcome playGuide(int frames, Run run) {
    GuideOutcome out;
    for (int attempt = 0; attempt < 3; ++attempt, frames *= 4) {
        out = run(frames);
        if (out.status != 0 || !guideRanOut(out.log))
            break;
    }
    return out;
}

}  // namespace brntest
