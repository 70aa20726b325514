// Walks that collect the texts of one object (its name text, the texts its
// action parts, dialog parts or component links refer to), and the plain
// text replacement the data migration uses.
#pragma once

#include "data/schema/tabletypes.h"

// Appends the text when one of its language versions is not empty.
void AddNameText(TBList& list, const TBrnObjRef& text);
// Appends, part by part, each text an action part links.
void AddActionTexts(TBList& list, const TBrnObjRef& action);
// Appends, part by part, the line, alternative line and answer texts, then
// the texts of the next dialog and of the part's action. Each dialog is
// entered once per walk, so next-dialog links that lead back end there.
void AddDialogTexts(TBList& list, const TBrnObjRef& dialog);
// Appends every text among the component's links.
void AddComponentTexts(TBList& list, const TBrnObjRef& component);

// Every occurrence of from replaced by to, left to right, without searching
// the replacement again. An empty from gives the text unchanged.
wxString replace(const wxString& text, const wxString& from, const wxString& to);
