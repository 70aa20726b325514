// The fresh-process side of the peer benchmark: "host cpp NAME N" prints
// what the C++ program (built at -O2) computes for N, "host lua FILE" runs
// a Lua file in LuaJIT (Debian's libluajit, as the luajit program would);
// "host cpp empty 0" is the C++ empty program.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "peers.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "cpp") == 0) {
        const std::string name = argv[2];
        const int32_t n = std::atoi(argv[3]);
        if (name == "empty")
            return 0;
        if (name == "Floats") {
            std::printf("%.17g\n", PeerFloats_O2(n));
            return 0;
        }
        int32_t r = 0;
        if (name == "Fib")
            r = PeerFib_O2(n);
        else if (name == "Sieve")
            r = PeerSieve_O2(n);
        else if (name == "Strings")
            r = PeerStrings_O2(n);
        else if (name == "Dict")
            r = PeerMap_O2(n);
        else if (name == "Shapes")
            r = PeerObjects_O2(n);
        else if (name == "Sorting")
            r = PeerSort_O2(n);
        else
            return 2;
        std::printf("%d\n", r);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "lua") == 0) {
        void* lib = dlopen("libluajit-5.1.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return 3;
        using State = void;
        auto newstate = reinterpret_cast<State* (*)()>(dlsym(lib, "luaL_newstate"));
        auto openlibs = reinterpret_cast<void (*)(State*)>(dlsym(lib, "luaL_openlibs"));
        auto loadfile = reinterpret_cast<int (*)(State*, const char*)>(dlsym(lib, "luaL_loadfile"));
        auto pcall = reinterpret_cast<int (*)(State*, int, int, int)>(dlsym(lib, "lua_pcall"));
        auto close = reinterpret_cast<void (*)(State*)>(dlsym(lib, "lua_close"));
        if (!newstate || !openlibs || !loadfile || !pcall || !close)
            return 3;
        State* L = newstate();
        openlibs(L);
        const int rc = loadfile(L, argv[2]) == 0 && pcall(L, 0, 0, 0) == 0 ? 0 : 4;
        close(L);
        return rc;
    }
    return 2;
}
