#pragma once
// The rows of a completion list and the list provider that draws them: an
// icon for the row's kind, the name, and its type text in grey.

#include <string>
#include <vector>

#include "gui/listbox.h"

class INode;
class ScriptEditor;

// The kind of a row; indexes the icon tables.
enum ADType : int32_t { ADClass = 0, ADEnum = 1, ADInterface = 2, ADLocal = 3, ADMethod = 4, ADVar = 5 };

extern const char* const svgImages[6];
extern const char* const pngImages[6];

struct AutoCompleteStruct {
  AutoCompleteStruct(std::string n, std::string t, ADType k, INode* d)
      : name(std::move(n)), type(std::move(t)), kind(k), node(d) {}
  std::string name;
  std::string type;
  ADType kind;
  INode* node;  // not owned: the member to implement of a generated row
  std::string display;
  // A generated row's text up to its parameter list, made with the row: the
  // member it names goes with the next parse, while the row may stay.
  std::string skeleton;
};

class AutocompleteData : public DataProvider {
 public:
  // `editor`: where a click on a row sends its accepting Tab.
  explicit AutocompleteData(ScriptEditor* editor);

  size_t GetCount() override { return rows.size(); }
  const char* GetItemAt(size_t i) override { return i < rows.size() ? rows[i].name.c_str() : ""; }
  void MoveItem(size_t, size_t) override {}
  void RenameItem(size_t, const std::string&) override {}
  void RenderAttachments(rect, int, CssSkinnedObject*, bool, bool) override {}
  void SelectionChanged(const std::vector<size_t>& selection) override;
  void RenderItem(int row, const rect& r, CssSkinnedObject* style, bool state1, bool state2, int x, int y,
                  GLCharBuffer& out) override;
  bool OwnRenderer() override { return true; }

  bool suppressAccept = false;
  ScriptEditor* editor;
  const char* const* icons;
  std::vector<AutoCompleteStruct> rows;
  std::vector<region> typeRegion;
};

// Case-insensitive order of row names (bytes upper-cased; a prefix first).
bool RowNameLess(const std::string& a, const std::string& b);
