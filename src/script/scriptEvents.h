// The event names scripts see, in one place: the events registerEventHandler
// and unregisterEventHandler take (their numbers are their places here, and
// savegames keep each registry under the same name), and the engine events
// the player itself raises to the engine-event handlers. The code names
// events only through these tables, and the reference lists them.
#pragma once

#include <cstddef>

enum eScriptEvent {
    eScriptEventAnimationStarted,
    eScriptEventAnimationStopped,
    eScriptEventTextStarted,
    eScriptEventTextStopped,
    eScriptEventMainLoop,
    eScriptEventMouseEvent,
    eScriptEventKeyEvent,
    eScriptEventEngineEvent,
    eScriptEventActionArea,
    eScriptEventCount
};

struct TScriptEventInfo {
    eScriptEvent event;
    const char* name;
    const char* called;     // when the player calls the handler
    const char* arguments;  // what it passes (and what it wants back)
};

inline constexpr TScriptEventInfo kScriptEvents[eScriptEventCount] = {
    {eScriptEventAnimationStarted, "animationStarted", "an animation starts (one handler for all)", "the animation"},
    {eScriptEventAnimationStopped, "animationStopped", "an animation stops (one handler for all)", "the animation"},
    {eScriptEventTextStarted, "textStarted", "a text starts to show (one handler for all)", "the text"},
    {eScriptEventTextStopped, "textStopped", "a text stops showing (one handler for all)", "the text"},
    {eScriptEventMainLoop, "mainLoop", "every frame", "none"},
    {eScriptEventMouseEvent, "mouseEvent",
     "a mouse message the handler asked for (the third argument of registerEventHandler, a list of mouse "
     "messages; all of 1-17 without it)",
     "the message (the mouse messages below) and the mouse's place in game pixels (a table with x and y)"},
    {eScriptEventKeyEvent, "keyEvent", "a key is pressed, released or typed",
     "the type, the character, the key code, the modifiers, whether it repeats; true back keeps the key "
     "from the game"},
    {eScriptEventEngineEvent, "engineEvent", "an engine event (below)", "the event's name, its argument"},
    {eScriptEventActionArea, "actionArea", "a character enters or leaves an action area",
     "\"ENTER\" or \"LEAVE\", the area, the character"},
};

constexpr const char* ScriptEventName(eScriptEvent event) { return kScriptEvents[event].name; }

enum eEngineEvent {
    eEngineEventComposedFileMissing,
    eEngineEventLoadingSavegameSuccess,
    eEngineEventLoadingSavegameFailed,
    eEngineEventCount
};

struct TEngineEventInfo {
    eEngineEvent event;
    const char* name;
    const char* raised;    // when
    const char* argument;  // the second argument of the handler
};

inline constexpr TEngineEventInfo kEngineEvents[eEngineEventCount] = {
    {eEngineEventComposedFileMissing, "ComposedFileMissing",
     "a container of the game cannot be read (at the next frame)",
     "the container's full path, \";\" and the container's message"},
    {eEngineEventLoadingSavegameSuccess, "LoadingSavegameSuccess", "a savegame was loaded",
     "the savegame file's full path"},
    {eEngineEventLoadingSavegameFailed, "LoadingSavegameFailed", "a savegame could not be loaded",
     "the savegame file's full path"},
};

constexpr const char* EngineEventName(eEngineEvent event) { return kEngineEvents[event].name; }

// The tables are in their enums' order, so an event's name is found by its number.
static_assert([] {
    for (size_t i = 0; i < eScriptEventCount; ++i)
        if (kScriptEvents[i].event != static_cast<eScriptEvent>(i))
            return false;
    for (size_t i = 0; i < eEngineEventCount; ++i)
        if (kEngineEvents[i].event != static_cast<eEngineEvent>(i))
            return false;
    return true;
}());
