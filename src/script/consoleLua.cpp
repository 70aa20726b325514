/*
 * Replaces part of a Lua state's file access with functions that work on wxFile objects, wrapped
 * in userdata that share one metatable. init_console_fopen builds that metatable and then swaps
 * the functions in, keeping the previous dofile and io.close as upvalues for calls that are passed
 * on. Handles are created by openFile, their read, write and seek methods go through checkOpen,
 * and the ways of closing them meet in closeFile. Scripts loaded by require, or by dofile in
 * network-files mode, use no handle: their whole text is fetched first and then run or compiled
 * from memory.
 */
#include "script/consoleLua.h"

#include <lua.hpp>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "script/brnLua.h"

namespace {

constexpr const char* kEngineFile = "Brennac.EngineFile";

// Lives inside Lua userdata, whose memory Lua frees without running a destructor. The wxFile
// therefore has to be deleted by closeFile, which is reached through close, io.close, __gc or
// __close.
struct EngineFile {
    wxFile* file;  // owned; null once closed
};

// Returns null for a value of another kind instead of raising an error, which lets io.close tell
// engine files from Lua's own.
EngineFile* toFile(lua_State* state, int index) {
    return static_cast<EngineFile*>(luaL_testudata(state, index, kEngineFile));
}

wxFile* checkOpen(lua_State* state) {
    auto* f = static_cast<EngineFile*>(luaL_checkudata(state, 1, kEngineFile));
    // luaL_error does not return, so a caller that gets control back has an open file.
    if (!f->file)
        luaL_error(state, "attempt to use a closed file");
    return f->file;
}

// A handle closed by a script is still finalized later. Clearing the pointer makes that second
// call do nothing.
void closeFile(EngineFile* f) {
    if (!f->file)
        return;
    f->file->Close();
    delete f->file;
    f->file = nullptr;
}

// ---- reading ----

// One line; false at the end of the file before any byte. keep: keep the
// line feed.
bool readLine(lua_State* state, wxFile* file, bool keep) {
    luaL_Buffer b;
    luaL_buffinit(state, &b);
    // Tells an empty line from the end of the file: a lone line feed gives an empty string and
    // true, no byte at all gives false.
    bool any = false;
    char c = 0;
    while (file->Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') {
            if (keep)
                luaL_addchar(&b, c);
            break;
        }
        luaL_addchar(&b, c);
    }
    // The buffer may hold a value on the stack while it grows, so it is finished even when nothing
    // was read; the empty string is then popped to leave the stack balanced.
    luaL_pushresult(&b);
    if (!any) {
        lua_pop(state, 1);
        return false;
    }
    return true;
}

// Up to n bytes; nil at the end of the file (n > 0), as Lua's own files do.
int readCount(lua_State* state, wxFile* file, lua_Integer n) {
    std::string bytes;
    const bool ok = readUpTo(*file, static_cast<size_t>(n), bytes);
    // A short result is still returned as a string; nil stands for a failed read or for no bytes
    // at all.
    if (!ok || (bytes.empty() && n > 0)) {
        lua_pushnil(state);
        return 1;
    }
    lua_pushlstring(state, bytes.data(), bytes.size());
    return 1;
}

int readAll(lua_State* state, wxFile* file) {
    const long length = file->Length();
    const long here = file->Tell();
    // With length 100 and position 40, 60 bytes are asked for. A position at or past the end, or a
    // negative one, gives 0 and so an empty string, not nil.
    const long rest = length > here && here >= 0 ? length - here : 0;
    std::string bytes;
    if (!readUpTo(*file, static_cast<size_t>(rest), bytes))
        bytes.clear();
    lua_pushlstring(state, bytes.data(), bytes.size());
    return 1;
}

int Read(lua_State* state) {
    wxFile* file = checkOpen(state);
    // Without a format the whole rest is read, whereas Lua's own files read one line by default.
    if (lua_isnoneornil(state, 2))
        return readAll(state, file);
    if (lua_type(state, 2) == LUA_TNUMBER) {
        const lua_Integer n = luaL_checkinteger(state, 2);
        luaL_argcheck(state, n >= 0, 2, "invalid format");
        if (n == 0) {
            // Lua's test for the end of the file.
            if (file->Tell() >= file->Length()) {
                lua_pushnil(state);
                return 1;
            }
            lua_pushliteral(state, "");
            return 1;
        }
        return readCount(state, file, n);
    }
    const char* format = luaL_checkstring(state, 2);
    // The star is optional, so "*l" and "l" mean the same. Only the next letter is looked at, and
    // one format is handled per call.
    if (*format == '*')
        ++format;
    switch (*format) {
    case 'a': return readAll(state, file);
    case 'l':
    case 'L':
        if (!readLine(state, file, *format == 'L'))
            lua_pushnil(state);
        return 1;
    default: return luaL_argerror(state, 2, "invalid format");
    }
}

int ReadLineStep(lua_State* state) {
    EngineFile* f = toFile(state, lua_upvalueindex(1));
    // A file that was closed during the loop ends it quietly, just as the end of the file does:
    // returning no value gives the for loop a nil.
    if (!f || !f->file)
        return 0;
    return readLine(state, f->file, false) ? 1 : 0;
}

int Lines(lua_State* state) {
    checkOpen(state);
    // The handle becomes the iterator's upvalue, which keeps the file from being collected while
    // the loop runs. The file stays open when the loop ends.
    lua_pushvalue(state, 1);
    lua_pushcclosure(state, ReadLineStep, 1);
    return 1;
}

// ---- writing, seeking, closing ----

int Write(lua_State* state) {
    wxFile* file = checkOpen(state);
    const int top = lua_gettop(state);
    for (int i = 2; i <= top; ++i) {
        size_t len = 0;
        const char* bytes = luaL_checklstring(state, i, &len);
        if (file->Write(bytes, len) != len) {
            // Saved at once, because the Lua calls that follow may change errno.
            const int error = errno;
            luaL_pushfail(state);
            lua_pushstring(state, std::strerror(error));
            lua_pushinteger(state, error);
            return 3;
        }
    }
    // Cutting the stack down to the handle returns it, so that writes can be chained.
    lua_settop(state, 1);
    return 1;
}

int Seek(lua_State* state) {
    static const char* const modes[] = {"set", "cur", "end", nullptr};
    wxFile* file = checkOpen(state);
    const int whence = luaL_checkoption(state, 2, "cur", modes);
    const lua_Integer offset = luaL_optinteger(state, 3, 0);
    // The three modes are turned into an absolute position, as the file's own Seek is called with
    // origin 0. In a file of 100 bytes, "end" with offset -10 gives 90; a negative base becomes -1
    // and is refused below.
    const long base = whence == 0 ? 0 : (whence == 1 ? file->Tell() : file->Length());
    const lua_Integer target = base < 0 ? -1 : static_cast<lua_Integer>(base) + offset;
    if (target < 0 || target > 0x7FFFFFFF || !file->Seek(static_cast<unsigned long long>(target), 0)) {
        luaL_pushfail(state);
        lua_pushstring(state, std::strerror(EINVAL));
        lua_pushinteger(state, EINVAL);
        return 3;
    }
    lua_pushinteger(state, file->Tell());
    return 1;
}

int Close(lua_State* state) {
    checkOpen(state);
    closeFile(toFile(state, 1));
    lua_pushboolean(state, 1);
    return 1;
}

// The finalizer and the closing of a to-be-closed variable.
int Release(lua_State* state) {
    if (EngineFile* f = toFile(state, 1))
        closeFile(f);
    return 0;
}

int ToString(lua_State* state) {
    EngineFile* f = toFile(state, 1);
    if (f && f->file)
        lua_pushfstring(state, "engine file (%p)", static_cast<void*>(f->file));
    else
        lua_pushliteral(state, "engine file (closed)");
    return 1;
}

const luaL_Reg kMethods[] = {
    {"read", Read}, {"lines", Lines}, {"write", Write}, {"seek", Seek}, {"close", Close}, {nullptr, nullptr},
};

const luaL_Reg kMeta[] = {
    {"__gc", Release},
    {"__close", Release},
    {"__tostring", ToString},
    {nullptr, nullptr},
};

// ---- io.open, io.lines, io.close, dofile, the searcher ----

// Pushes a handle holding a newly opened engine file, or the three failure
// values; returns the number pushed.
int openFile(lua_State* state, const char* path, const char* mode) {
    // One leading "./" is dropped, so "./data/a.txt" is opened, and named in messages, as
    // "data/a.txt".
    if (std::strncmp(path, "./", 2) == 0)
        path += 2;
    auto* f = static_cast<EngineFile*>(lua_newuserdatauv(state, sizeof(EngineFile), 0));
    // Lua does not clear new userdata. The pointer must be null before the metatable is set,
    // because from then on the finalizer may see this handle.
    f->file = nullptr;
    luaL_setmetatable(state, kEngineFile);
    auto* file = new wxFile();
    f->file = file;
    // Cleared so that an older error is not reported for this file. If opening fails without
    // setting errno, ENOENT is used.
    errno = 0;
    const bool opened = file->Open(wxString(path), wxString(mode));
    const int error = errno ? errno : ENOENT;
    BRN_LOG(wxLOG_Info, L"%s %s %x", path, mode, static_cast<unsigned>(reinterpret_cast<uintptr_t>(file)));
    if (opened)
        return 1;
    // Deletes the wxFile now instead of leaving it to the collector; then the dead handle is
    // popped and replaced by nil, the message and the error number.
    closeFile(f);
    lua_pop(state, 1);
    luaL_pushfail(state);
    lua_pushfstring(state, "%s: %s", path, std::strerror(error));
    lua_pushinteger(state, error);
    return 3;
}

bool validMode(const char* mode) {
    // Lua's own check: r, w or a, an optional '+', an optional 'b'.
    if (*mode != 'r' && *mode != 'w' && *mode != 'a')
        return false;
    // The order is fixed: "r+b" passes, while "rb+" fails because a character is left after the
    // 'b'.
    ++mode;
    if (*mode == '+')
        ++mode;
    if (*mode == 'b')
        ++mode;
    return *mode == '\0';
}

int IoOpen(lua_State* state) {
    const char* path = luaL_checkstring(state, 1);
    const char* mode = luaL_optstring(state, 2, "r");
    luaL_argcheck(state, validMode(mode), 2, "invalid mode");
    return openFile(state, path, mode);
}

int IoLines(lua_State* state) {
    if (lua_isnone(state, 1))
        lua_pushnil(state);
    const char* path = luaL_checkstring(state, 1);
    // After a failure the message lies second from the top, below the error number, hence index
    // -2.
    if (openFile(state, path, "r") != 1)
        return luaL_error(state, "%s", lua_tostring(state, -2));
    // A generic for takes four values: iterator, state, control and closing value. Passing the
    // handle as the last one makes Lua call __close when the loop ends, also by break or by an
    // error.
    const int handle = lua_gettop(state);
    lua_pushvalue(state, handle);
    lua_pushcclosure(state, ReadLineStep, 1);
    lua_pushnil(state);
    lua_pushnil(state);
    lua_pushvalue(state, handle);
    return 4;
}

// io.close of an engine file closes it; everything else goes to Lua's own.
int IoClose(lua_State* state) {
    if (EngineFile* f = toFile(state, 1)) {
        if (!f->file)
            return luaL_error(state, "attempt to use a closed file");
        closeFile(f);
        lua_pushboolean(state, 1);
        return 1;
    }
    // The kept function is moved below the arguments, so that all of them are forwarded and all of
    // its results returned. This path also serves a call without arguments.
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

// Runs a file of the engine's file layer; errors are logged, not raised.
int DoFile(lua_State* state) {
    // Tested on each call, so with the flag off the installed replacement behaves like the dofile
    // it replaced.
    if (!loadFilesFromNet) {
        lua_pushvalue(state, lua_upvalueindex(1));
        lua_insert(state, 1);
        lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
        return lua_gettop(state);
    }
    luaL_checkstring(state, 1);
    // The path relative to the resources, as the front end serves it.
    lua_getglobal(state, "localResourcesDir");
    if (lua_type(state, -1) == LUA_TSTRING && lua_rawlen(state, -1) > 0)
        luaL_gsub(state, lua_tostring(state, 1), lua_tostring(state, -1), "");
    else
        lua_pushvalue(state, 1);
    // With "/game/res" as the resources folder, "/game/res/scripts/a.lua" has become
    // "/scripts/a.lua" here, and dropping the slash gives "scripts/a.lua". The pointer stays valid
    // because its string is still on the stack.
    const char* path = lua_tostring(state, -1);
    if (*path == '/')
        ++path;
    lua_pushstring(state, path);
    {
        const std::string file(lua_tostring(state, -1));
        const std::string text = file_get_contents(file.c_str());
        LuaDoString(text, "@" + file);
    }
    // The script gets no values back, whatever the file itself returned.
    return 0;
}

int LoaderCustom(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    std::string text;
    {
        // The module name is used as it stands, with ".lua" added: "a.b" asks for "a.b.lua".
        const std::string file = std::string(name) + ".lua";
        text = file_get_contents(file.c_str());
    }
    // An empty text counts as not found. The string returned is no error: require collects it and
    // goes on to the next searcher.
    if (text.empty()) {
        lua_pushfstring(state, "\n\tno file '%s'", name);
        return 1;
    }
    text += '\n';
    lua_pushfstring(state, "@%s", name);
    // Mode "t" accepts source text only and refuses precompiled chunks.
    const int status = luaL_loadbufferx(state, text.data(), text.size(), lua_tostring(state, -1), "t");
    // The buffer is released by hand because luaL_error below may leave by a long jump, which
    // would skip the string's destructor.
    text.clear();
    text.shrink_to_fit();
    if (status != LUA_OK)
        return luaL_error(state, "error loading module '%s':\n\t%s", name, lua_tostring(state, -1));
    return 1;
}

}  // namespace

int init_console_fopen(lua_State* state) {
    wxLog::log(wxLOG_Warning, L"Network-files mode: scripts read their files through the debugger connection");
    luaL_newmetatable(state, kEngineFile);
    luaL_setfuncs(state, kMeta, 0);
    luaL_newlib(state, kMethods);
    lua_setfield(state, -2, "__index");
    // With this field set, getmetatable gives scripts the name instead of the table, and
    // setmetatable refuses to replace it.
    lua_pushstring(state, kEngineFile);
    lua_setfield(state, -2, "__metatable");
    lua_pop(state, 1);
    // The searcher goes first, ahead of the preloads and Lua's own.
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "searchers");
    if (lua_type(state, -1) == LUA_TTABLE) {
        // Moves the entries up by one, starting with the last so that none is overwritten: of
        // four, 4 goes to 5, then 3 to 4, until slot 1 is free.
        for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(state, -1)); i >= 1; --i) {
            lua_rawgeti(state, -1, i);
            lua_rawseti(state, -2, i + 1);
        }
        lua_pushcfunction(state, LoaderCustom);
        lua_rawseti(state, -2, 1);
    }
    lua_pop(state, 2);
    // The function found here becomes upvalue 1 of DoFile, which calls it outside network-files
    // mode. It must be fetched before the global is replaced; io.close is handled the same way
    // below.
    lua_getglobal(state, "dofile");
    lua_pushcclosure(state, DoFile, 1);
    lua_setglobal(state, "dofile");
    lua_getglobal(state, "io");
    if (lua_type(state, -1) == LUA_TTABLE) {
        lua_pushcfunction(state, IoOpen);
        lua_setfield(state, -2, "open");
        lua_pushcfunction(state, IoLines);
        lua_setfield(state, -2, "lines");
        lua_getfield(state, -1, "close");
        lua_pushcclosure(state, IoClose, 1);
        lua_setfield(state, -2, "close");
    }
    lua_pop(state, 1);
    return 0;
}
