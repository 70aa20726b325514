// The table whose objects a single-link field names. A link list's schema
// entry says which table it holds links to; a single link's does not (any
// table), so the targets of the single links are listed here, by the
// singular name of their table: the typed-script classes type their link
// properties by it, and the game builder checks the links of a project.
#pragma once

// The singular table name ("Font", "Scene") of what the field named xmlName
// links, or null when the field is no single link with a known target.
const char* BrnLinkTargetClass(const char* xmlName);
