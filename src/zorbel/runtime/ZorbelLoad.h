#pragma once
// LoadZorbel: everything a script can name without declaring it, registered
// once before any game script is compiled.

class TBrennac;

// Registers the basic type names, the enums, the native class catalogue,
// the hand-built classes and globals, the classes of the game database's
// schema, and loads the built-in script modules. Once per process; a second
// call does nothing.
void LoadZorbel(TBrennac* game);
// Whether LoadZorbel has run; CleanUpZorbel forgets it with the registries.
bool ZbZorbelLoaded();
// Lets go of the game object behind the script global `game`; the player
// calls it after the last script call, before the game database goes.
void ZbReleaseGameGlobal();
void ZbForgetZorbelLoad();

// Natives that live in the player (attaching behaviours, entity ids): the
// player appends them before LoadZorbel, which binds each to the member of
// that name of that class (a method, or a property's getter) in place of
// the routine that waits for it (at once when the registration has run).
struct ZbPlayerNative {
    const char* cls;  // null: the global function named member
    const char* member;
    void* native;                     // a method or constructor, or a property's getter
    void* setter = nullptr;           // a property's setter
    int params = -1;                  // only the overload with this many parameters (the
                                      // value or object it is called on not counted); -1 every one
    const char* firstType = nullptr;  // only the overload whose first such parameter has this type
    const char* signature = nullptr;  // only the overload whose parameter types read so ("int,string,float[]")
};
void ZbAppendPlayerNatives(const ZbPlayerNative* table, int count);

// The built-in modules in load order, each the base64 text of a compiled
// module, generated at build time from the module sources into a source of
// their own that programs link; a program without it (the tool that encodes
// them) has none.
struct ZbModuleText {
    const char* name;
    const char* base64;
};
const ZbModuleText* ZbBuiltInModules(int* count);

// The classes the runtime writes as source (the generic enumeration classes)
// by name, in the order they are registered.
struct ZbClassSource {
    const char* name;
    const char* text;
};
const ZbClassSource* ZbBuiltInClassSources(int* count);
// Their compiled form, generated at build time beside the modules, so that
// start-up reads them instead of parsing them; a program without the
// generated source has none and parses the sources.
const ZbModuleText* ZbBuiltInClassCodes(int* count);
