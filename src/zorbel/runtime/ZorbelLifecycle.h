#pragma once
// Start and end of the typed-script runtime in the player.

#include <vector>

class ClassDef;
class ExtensionDef;

// Starts the runtime once: the JIT kit's context with its trap function and
// class compiler, the array classes, the basic classes (stand-ins until the
// class registration exists) and the data model's doors into scripts.
void ZbStartRuntime();

// Classes compiled outside the game's own units (the editor's), and every
// extension loaded (they belong to no class), released by CleanUpZorbel.
std::vector<ClassDef*>& tocleanup();
std::vector<ExtensionDef*>& tocleanupext();

// The last Zorbel operation: releases the script objects the runtime holds,
// runs the static clean-up of the listed classes under the trap, deletes the
// definitions and registries, and ends the kit. After it no script runs; the
// hooks into the runtime are uninstalled and the registries left empty.
void CleanUpZorbel();
