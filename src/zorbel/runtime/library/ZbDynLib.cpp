/*
 * Opens shared libraries for scripts and looks up symbols in them. Load accepts only a path inside
 * the game folder and wraps the library in a counted object; GetSymbol works on that object, and
 * Destroy, held in its table, ends the library member.
 */
#include "zorbel/runtime/library/ZbDynLib.h"

#include <new>
#include <string>

#include "base/wxlog.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/library/ZbFiles.h"

namespace {

void Destroy(void* self) {
    auto* d = static_cast<zb_DynLib*>(self);
    // Unloading does nothing here: a loaded library stays for the whole run.
    if (void* handle = d->library.GetLibHandle())
        wxDynamicLibrary::Unload(handle);
    d->library.~wxDynamicLibrary();
}

}  // namespace

void** zb_DynLib::Table() { return NativeObjectTable<&Destroy>(); }

void* zb_DynLib::Load(const zb_string* path) {
    const std::string given = path ? std::string(path->View()) : std::string();
    std::string resolved;
    if (!ZbResolvePathIn(given, {ZbGameFolderRoot()}, resolved)) {
        BRN_LOG(wxLOG_Warning, L"script path refused: %s", std::string(given.c_str()).c_str());
        return nullptr;
    }
    auto* object = static_cast<zb_DynLib*>(zbAllocObject(sizeof(zb_DynLib)));
    if (!object)
        jit_fail("out of memory");
    object->vtable = Table();
    object->count = 1;
    // The member is constructed in place before anything can release the object, because Destroy
    // runs its destructor.
    new (&object->library) wxDynamicLibrary();
    // The resolved path holds a slash, so the loader opens exactly that file.
    if (object->library.Load(wxString(resolved.c_str()), wxDL_NOW))
        return object;
    StructDeref(object);
    return nullptr;
}

void* zb_DynLib::GetSymbol(zb_DynLib* self, const zb_string* name) {
    if (!self || !name)
        return nullptr;
    const std::string symbol(name->View());
    // The lookup takes a C string, so a name with a NUL inside would be cut there and find a
    // different symbol.
    if (symbol.find('\0') != std::string::npos)
        return nullptr;
    return self->library.GetSymbol(wxString(symbol.c_str()));
}
