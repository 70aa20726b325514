// The scripts' tweens and delays and the "system" table's pause switches.
#pragma once

struct TObjectTween;

// Registers startTween, startCallbackTween and setDelay, the "system" keys
// pauseEngineUpdate, pauseMainLoops and pauseOnFocusLost, and the starter of
// the object method "to". Needs the Lua state.
void InitSystemLua();
// Starts the object tween of the method "to" on game control.
void StartObjectTween(const TObjectTween& tween);
