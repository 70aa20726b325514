// The table whose objects a single-link field names. A link list's schema
// entry says which table it holds links to; a single link's does not (any
// table), so the targets of the single links are listed here, by the
// singular name of their table: the typed-script classes type their link
// properties by it, and the game builder checks the links of a project.
#pragma once

// The singular table name ("Font", "Scene") of what the field named xmlName
// links, as the typed-script classes type it; null when the field is no
// single link with a class of its own there.
const char* BrnLinkTargetClass(const char* xmlName);
// The same, with the few single links those classes leave untyped whose
// target the schema or the game's reading of the field names (a
// character's start scene, an event's action and buses, ...); null when any
// object may be linked (an action part's links, whose kind its command
// decides).
const char* BrnLinkTarget(const char* xmlName);
