// Model files are imported in a child process: Debian's Assimp is built with
// its assertions on and stops the process on some broken files, crashes on
// others and reads on for ever with a few, and none of that may end the
// player. The child is a fork of the calling thread, so it finds the model's
// bytes and the import settings where the caller had them; every other file
// the model names it asks the caller for over a socket, since only the
// caller reads the game's files (a compiled game's containers among them).
// It hands the imported scene back in a compact form of its own, from which
// the caller makes its own aiScene. A child that stops, crashes, runs out of
// its time or its memory leaves a refusal that says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct aiScene;

namespace modelimport {

struct Limits {
    // From the start of the child until the scene is back.
    unsigned seconds = 60;
    // Address space the child may take beyond what it starts with; 0: a
    // gigabyte and sixteen bytes for each byte of the model file.
    uint64_t memoryBytes = 0;
};

// The bytes of a file the model names (by the name its importer uses);
// false when it cannot be had. In the caller, which logs why.
using FetchFile = std::function<bool(const char* name, std::vector<unsigned char>& bytes)>;

// The import, run in the child: the scene, or null with why (UTF-8). fetch
// gives the bytes of the model's other files, read by the caller.
using ImportWork = std::function<const aiScene*(const FetchFile& fetch, std::string& why)>;

// Runs work in a child process with the limits and returns the scene it
// imported, made anew here (released with aiReleaseImport); null with why
// (UTF-8, one line) when the child gave none. serve answers the child's
// requests for files. modelBytes is the model file's size, for the memory
// limit.
aiScene* ImportInChild(const ImportWork& work, const FetchFile& serve, size_t modelBytes, const Limits& limits,
                       std::string& why);

// The compact form of what the player takes of a scene: its nodes, meshes
// (with their bones), materials and animations; cameras, lights, embedded
// textures and metadata stay behind.
std::vector<unsigned char> PackScene(const aiScene& scene);
// The scene of a packed form, checked for what a reader of it relies on
// (sizes, counts, indices, names, material property layouts, node depth);
// null with why when the bytes are not one.
aiScene* UnpackScene(const unsigned char* bytes, size_t size, std::string& why);

}  // namespace modelimport
