#pragma once
// Files and directories for scripts, and the one resolver every native that
// takes a script path goes through: a script may only reach the game's
// folder, its settings-and-savegame folder and the player's temp folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/wxfile.h"
#include "zorbel/zbStruct.h"

struct varr;
struct zb_DateTime;

// The folders script paths may lie in, absolute and resolved through
// symbolic links: the game's folder, the settings-and-savegame folder (or the
// save-path override) and the temp folder.
std::vector<std::string> ZbScriptPathRoots();
// The first of them alone: the game's folder.
std::string ZbGameFolderRoot();
// The folder of the game file the player runs; until it is set (and where it
// is empty) the game's folder is the resources folder.
void ZbSetGameFolder(const std::string& folder);

// Drops a leading "brnpath:", makes the path absolute and normal, resolves it
// through symbolic links and accepts it only inside one of roots. A refused
// path gives false and no log line.
bool ZbResolvePathIn(std::string_view given, const std::vector<std::string>& roots, std::string& out);

// The same against ZbScriptPathRoots(), logging "script path refused: %s".
// In network-files mode a relative read keeps its relative path, which the
// debugger front end serves.
bool ZbResolveScriptPath(std::string_view given, bool forRead, std::string& out);

struct zb_File : Struct {
    wxFile file;

    static void* OpenRead(const zb_string* file);
    static void* OpenWrite(const zb_string* file);
    static void* OpenAppend(const zb_string* file);
    static void ReadAllText(zb_string* out, const zb_string* file);
    static void WriteAllText(const zb_string* file, const zb_string* text);
    static void AppendAllText(const zb_string* file, const zb_string* text);
    static bool Exists(const zb_string* file);
    static bool Delete(const zb_string* file);
    static bool Rename(const zb_string* file, const zb_string* newName);
    static void GetCreationTime(zb_DateTime* out, const zb_string* file);
    static void GetLastAccessTime(zb_DateTime* out, const zb_string* file);
    static void GetLastWriteTime(zb_DateTime* out, const zb_string* file);
    static void Close(zb_File* self);
    static int32_t Write(zb_File* self, const zb_string* data);
    static int32_t Read(zb_File* self, zb_string* data, int32_t len);
    static bool Seek(zb_File* self, int32_t pos);
    static bool Seek_1(zb_File* self, int32_t pos, int32_t from);
    static int64_t F_Length(zb_File* self);
    static int64_t F_Position(zb_File* self);
    static bool F_IsOpened(zb_File* self);
    static void** Table();
};

struct zb_Directory {
    static bool Create(const zb_string* dir);
    static varr* GetFiles(const zb_string* dir);
    static varr* GetDirectories(const zb_string* dir);
    static bool Exists(const zb_string* dir);
    static bool Delete(const zb_string* dir);
    static bool Rename(const zb_string* file, const zb_string* newName);
};

// The `path` value: a wide string holding a normalised path (single forward
// slashes). It touches no file, so it needs no resolving.
struct zb_path {
    static void CleanUp(zb_wstring* s);
    static void Init(zb_wstring* out);
    static void Init_1(zb_wstring* out, const zb_string* path);
    static void Clone(zb_wstring* to, const zb_wstring* i);
    static void Assign(zb_wstring* a, const zb_wstring* b);
    static void ToString(zb_string* out, const zb_wstring* i);
};
