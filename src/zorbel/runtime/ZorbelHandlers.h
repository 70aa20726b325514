#pragma once
// Event handlers (closure lists scripts subscribe to with += and -=), lists of
// script objects the engine reads (text hooks), and the small natives of the
// runtime library that belong to no other class.

#include <cstdint>
#include <string>
#include <vector>

#include "zorbel/zbStruct.h"

class EnumDef;

// A closure list shared by every copy of a handler value; the value does not
// own it. Each listed closure holds one reference.
struct ZBEventHandler {
    std::vector<void*>* list;

    static void Cleanup(ZBEventHandler* h);
    static void Assign(ZBEventHandler* dst, const ZBEventHandler* src);
    static void Clone(ZBEventHandler* dst, const ZBEventHandler* src);
    // += : one more reference, appended (twice when added twice). A handler
    // value with no list fails the null check.
    static void AddAssign(ZBEventHandler* h, void* closure);
    // -= : every entry of the same function (locator) and the same first
    // captured value goes, each released.
    static void SubAssign(ZBEventHandler* h, void* closure);
    // Invokes slot 2 of every listed closure in order, over the list as it was
    // when the call began; an entry removed meanwhile is skipped. A failing
    // closure ends the call and passes the failure to the caller's trap.
    static void Call(ZBEventHandler* h);
    static void Call_1(ZBEventHandler* h, int32_t a);
    static void Call_2(ZBEventHandler* h, int32_t a, int32_t b);
};
static_assert(sizeof(ZBEventHandler) == 8, "a handler value is one pointer");

// The same for script objects, compared by identity.
struct StructList {
    std::vector<void*>* list;

    static void Assign(StructList* dst, const StructList* src);
    static void Clone(StructList* dst, const StructList* src);
    static void AddAssign(StructList* l, void* object);
    static void SubAssign(StructList* l, void* object);
};

// The two lists scripts may fill for their own use; one each, made on first
// use and emptied by CleanUpZorbel.
ZBEventHandler BrnMainLoop();
ZBEventHandler BrnIIEvent();
// The closure list the game control keeps for update handlers (its own
// global); null until the game control installs it.
extern std::vector<void*>* gZbUpdateScopes;
ZBEventHandler BrnObjGetOnUpdate();

// Text hook objects the engine's text code calls.
std::vector<void*>& TextTextHooks();
std::vector<void*>& TextRenderHooks();
std::vector<void*>* GetTextTextHookList();
std::vector<void*>* GetTextRenderHookList();
// The Game properties TextTextHook and TextRenderHook: a list value read
// into the caller's storage; writing one changes nothing (there is one list
// of each), so that "Game.TextTextHook += hook" adds to the engine's list.
void GameTextTextHook(StructList* result);
void GameTextRenderHook(StructList* result);
void GameSetTextHookList(const StructList* value);

// Small natives.
void DebugStack(zb_string* result);
void s_PrintString(const std::string& text);
// Generated code passes the script string record itself.
int32_t enumParse(const zb_string& text, EnumDef* e);
void file_put_contents(const char* path, const std::string& text);
void PtrAssign(void*& dst, void*& src);
void* PtrClone(void*& p);
void* make_closure(void* function);
struct zb_int {
    static void ToString_1(zb_string* result, int32_t value);
};
void Assert(bool);

// Releases what the lists of this file hold (the text hook lists keep their
// entries, as the engine may still read them; the main-loop lists are
// emptied).
void ZbReleaseHandlerLists();
