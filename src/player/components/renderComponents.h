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
