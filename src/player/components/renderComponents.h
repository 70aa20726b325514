// Per-frame entity passes and developer diagnostics over the entity hub.
#pragma once

#include <string>

class TBrennacObject;

// The listing of every entity (filter -1), or of one entity and its direct
// children: one line "id,depth,parent,order," then the data object's name and
// a blank when the entity has a data object, then every component type name
// followed by a comma. Commas, backslashes and control characters in names
// are escaped ("\,", "\\", "\xHH") so that a line reads back unambiguously.
std::string EntityListing(int filter);
// Write the listing to the log at Info.
void PrintAll();
void GetEntityInfo(int entity);
// The escaping of names in the listing.
std::string EscapeListingName(const std::string& name);

// ---- the per-frame passes ----
#include <functional>
#include <vector>

#include "base/wxgeometry.h"

// The scene matrix of the script graphics library (kept by the graphics
// interface); used only when it holds
// exactly nine numbers.
extern std::vector<float> matrix1;

// Once, from game control's construction: the physics debug view and the
// destroy callbacks that release what components own.
void InitSystems();
// Once per frame: physics, deferred bodies, texts, character scale,
// overridden positions, parent order, scene matrix, transforms, fades,
// particles.
void UpdateSystems(int ms, const wxPoint& shake);
// Every child's RTransform from its parent's, in the sorted parent order.
void UpdateTransform();
// Draws the root and its direct children. Movie-end callbacks raised while
// drawing run after the drawing loop.
void DrawEntity(int root);
// Runs the callback now, or, while an entity is being drawn, after the
// outermost drawing loop: script code raised by drawing (movie ends,
// animation ends) then never changes the pools the loop walks.
void RunAfterDrawing(std::function<void()> callback);
void DrawSnoops();
