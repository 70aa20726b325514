// The physics classes of typed scripts over the physics system's Box2D
// world: bodies, fixtures, joints and contacts as raw pointers that every
// native checks against the world before use, the definition records, and
// the contact filter, query and ray-cast callbacks run through adapters
// that trap each script call.
#pragma once

// Hands the natives to the class registration (before or after LoadZorbel).
void InstallPhysicsNatives();
// Lets go of the script contact filter (the world goes back to its default
// one); the player calls it before the runtime is cleaned up.
void ReleasePhysicsScripts();
