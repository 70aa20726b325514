// Objects under the mouse and what the player does with them.
#pragma once

#include <vector>

#include "base/wxstring.h"
#include "data/brnobjref.h"

// What the scene's hit test looks at.
struct TGDetectInfo {
    bool testAreas = true;    // interaction areas of objects
    bool testFrames = false;  // animation frames (characters)
    int excludedEntity = -1;  // left out of the frame test
};

class TRuntimeCharacter;

// One interaction: what happened, with which command and held item, by
// which character (null when the current character is not on the scene).
struct TGEventInfo {
    TGEventInfo() = default;
    TGEventInfo(int e, const TBrnObjRef& c, const TBrnObjRef& i, bool picked, TRuntimeCharacter* ch)
        : item(i), itemPicked(picked), event(e), command(c), character(ch) {}
    TBrnObjRef item;
    bool itemPicked = false;
    int event = 0;
    TBrnObjRef command;
    TRuntimeCharacter* character = nullptr;
};

// What the action tests found.
struct TGActionInfo {
    int matchedType = -1;
    bool executed = false;
    bool pending = false;
    bool reached = false;
    bool commentOnFailure = false;
    bool itemDropped = false;
    bool anyObjectFixture = false;
    bool sendCharacter = false;
};

// The running game's interactions with the objects under the mouse.
class TGObjectManager {
public:
    // The hit-test settings of the game's active command: with none, areas
    // only; a command for all tests both, for characters frames only, for
    // objects areas only. A command not for the current character leaves
    // that character out of the frame test.
    static void GetDetectInfo(TGDetectInfo& info, const TBrnObjRef& activeCommand, int currentCharacterEntity);
    // The same for the running game.
    static void GetDetectInfo(TGDetectInfo& info);

    void MouseMove(int entity);
    void HandleEvent(int event);
    void ExecuteEvent(int entity, TGEventInfo& info);
    void GetActionsToTest(int entity, TGEventInfo& info, std::vector<int>& types, TGActionInfo& result,
                          bool immediately);
    // Starts the first action, in list order, matching a tested type.
    void ExecuteMatchingAction(int entity, TBList& actions, std::vector<int>& types, const TGEventInfo& info,
                               TGActionInfo& result, bool immediately);
    bool IsReached(int entity, const TRuntimeCharacter* character) const;
    // Turns the character towards a character, or into a scene object's
    // direction when it has one.
    void AlignCharacter(const TBrnObjRef& target, TRuntimeCharacter& character);
    // The action list by the object's kind (button, character, scene object).
    void GetActionList(const TBrnObjRef& object, TBList& list) const;
    void SaveEventInfo(int event);
    // The character arrived at the entity: the stored interaction runs. The
    // stored fields come from savegames: values that name no event, command
    // or item are logged and dropped.
    void ObjectReached(int entity);
    void ObjectReached(TRuntimeCharacter& character, const TBrnObjRef& object);
    void ResetCurrentObject();
    void ResetEventInfo();
    void SetItem(const TBrnObjRef& item, bool pick);
    void RemoveItem(const TBrnObjRef& item);
    void RemoveItem(bool onlyPicked);
    TBrnObjRef GetEventCommand() const;
    TRuntimeCharacter* GetEventCharacter() const;
    void NotifyObjectRemoved(int entity);
    void SaveCurrentObject();
    void ExecuteSavedObject();
    void SavedObjectChanged();
    TBrnObjRef GetCurrentObject() const;
    bool IsCurrentObjectEmpty() const;
    bool IsCurrentObjectDetectable() const;
    bool IsCurrentObjectWalkable() const;
    wxString GetActionText() const;
    int GetCurrentEntity() const { return currentEntity; }

    int currentEntity = -1;
    int savedEntity = -1;

private:
    // The leave event of the current object (actions, then behaviours).
    void leaveCurrent();
};

// The typed-script mouse event (0 MouseOver, 1 MouseOut) of the object,
// button and character behaviours of the entity, each under the trap.
void RunEvent(int type, int entity);

TGObjectManager& ObjectManager();
// Game control reaches the object manager from here on.
void InstallObjectManager();
