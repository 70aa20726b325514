// The object clipboard's text: the clipboard database written as an XML
// document onto the system clipboard and read back from it.
#pragma once

#include <vector>

#include "base/wxstring.h"
#include "data/brnobjref.h"

class TBrennacClipboard;
class TBrennacGame;

// Reads a clipboard document into the clipboard database; false for empty
// text or a document the reader refuses.
bool brnLoadClipboardText(TBrennacClipboard& clipboard, const wxString& text);

// Copies the objects with their descendants; false when the clipboard cannot
// be opened or does not take the text.
bool brnCopyToClipboard(const TBList& objects);
// Copies an animation with the sprites at the indices (ascending) and their
// frames.
bool brnCopyToClipboardIndizes(const TBrnObjRef& animation, const std::vector<int>& indices);
// Pastes the clipboard's objects under parent into field; pasted gets the
// pasted top objects. False, and nothing changed, for a clipboard without a
// readable copy or a field that does not take the objects.
bool brnPasteFromClipboard(TBrennacGame& game, TBrnObjRef& parent, int field, TBList& pasted);
// Inserts a copied animation's sprites and frames into animation before the
// sprite at position (0 to the sprite count).
bool brnPasteFromClipboardIndizes(TBrennacGame& game, TBrnObjRef& animation, TBList& pasted, int position);
