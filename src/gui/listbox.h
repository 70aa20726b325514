// List boxes: rows of text that a DataProvider supplies, with single and
// multiple selection, keys, type-ahead, drag-to-reorder and renaming in
// place; the general string providers; and the check list box, its own
// provider with a check bit per row.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "gui/controls.h"
#include "gui/textedit.h"

class ListBox;

// Rows are addressed by their position in the list. The five pure functions are the whole duty of
// a plain text provider; the defaults render nothing of their own, show every row and consume no
// event, so a provider overrides just the hooks it needs.
class DataProvider {
public:
    virtual ~DataProvider() = default;
    virtual size_t GetCount() = 0;
    // The string providers and the check list box return a pointer into the stored string, so it
    // holds until that row's text changes or the row list is altered. They answer a row past the
    // end with an empty string, not with null.
    virtual const char* GetItemAt(size_t row) = 0;
    virtual void MoveItem(size_t from, size_t to) = 0;
    virtual void RenameItem(size_t row, const std::string& text) = 0;
    virtual void RenderAttachments(rect, int, CssSkinnedObject*, bool, bool) {}
    virtual void SelectionChanged(const std::vector<size_t>& selection) = 0;
    virtual void ProcessItem(int) {}
    virtual void RenderItem(int, const rect&, CssSkinnedObject*, bool, bool, int, int, GLCharBuffer&) {}
    virtual bool ItemShown(int) { return true; }
    virtual bool OwnRenderer() { return false; }
    virtual bool ItemProcessEvent(Event*) { return false; }

    bool canRename = false;
    bool filtered = false;
    ListBox* owner = nullptr;
};

class ListBox : public CssSkinnedObject, public Container {
public:
    explicit ListBox(DataProvider* provider);
    ~ListBox() override;

    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void RefreshSize() override;
    Component* GetComponentUnderMouse(point) override { return this; }
    bool AppliesOwnScroll() const override { return true; }

    void SetDataProvider(DataProvider* p);
    DataProvider* GetDataProvider() const { return provider; }
    void SetSelection(int row);
    // Empties the vector and nothing else: SelectionChanged is not called on the provider here.
    void SelectionClear() { selection.clear(); }
    void SelectionAdd(int row, bool notify);
    // The first entry of the vector, not the lowest row number: a selection holding 4 and then 2
    // gives 4. With nothing selected the result is -1.
    int GetSelection() const { return selection.empty() ? -1 : int(selection[0]); }
    std::vector<size_t> GetSelections() const { return selection; }
    void LabelEdit();
    // Just lowers the flag: neither the done nor the cancel callbacks run here, and the editor's
    // text is left as it is.
    void StopLabelEdit() { labelEditing = false; }
    bool IsLabelEditing() const { return labelEditing; }
    void SetDropDownMode() { dropDownMode = true; }
    void ScrollToItem(int row);
    void ClearBuffer(int row);
    int PositionToIndex(int y);
    int IndexToPosition(int row);
    // The fraction is cut off, so multiples of this drift from sums of rowHeight(): ten rows of
    // 18.75 pixels span 187.5, while ten times this gives 180.
    int ElementHeight() { return int(rowHeight()); }

    EventRegisterer<> labelEditCancelCallbacks;
    EventRegisterer<> labelEditDoneCallbacks;
    TextBox editor;
    ItemStyle itemStyle{"listboxitem"};
    DataProvider* provider = nullptr;
    std::vector<size_t> selection;
    int pressAnchor = -1;
    int hoverIndex = -1;
    int pressIndex = -1;
    bool dragging = false;
    std::vector<GLCharBuffer*> rowBuffers;
    bool labelEditing = false;
    bool dropDownMode = false;

    // Bytes of a row drawn at most.
    static constexpr size_t kMaxRowBytes = 200;

protected:
    float rowHeight();
    int lineHeightPx();
    // Shown rows before row (all of them without filtering).
    size_t shownBefore(int row);
    void notify();
    void reselect(int row, bool notifyIt);
    void moveSelected();
    bool editEvent(Event* e);
    void commitEdit();
    void attachStyles();
};

// The rows of a provider that keeps them as a list of texts.
class StringItemsDataProvider : public DataProvider {
public:
    size_t GetCount() override { return items.size(); }
    const char* GetItemAt(size_t row) override { return row < items.size() ? items[row].c_str() : ""; }
    void RenameItem(size_t row, const std::string& text) override {
        if (row < items.size())
            items[row] = text;
    }

    std::vector<std::string> items;
};

class StringVecDataProvider : public StringItemsDataProvider {
public:
    void MoveItem(size_t from, size_t to) override;
    void SelectionChanged(const std::vector<size_t>& selection) override;
    void SetData(const std::vector<std::string>& data);
    void Append(const std::string& s) { items.push_back(s); }
    void Clear() { items.clear(); }

    EventRegisterer<int> selectionCallbacks;
};

// Texts with one untyped pointer each, held in two vectors that must keep the same length and
// order: data[i] belongs to items[i]. Code that changes items directly has to change data as well.
// Clear drops the pointers without freeing what they point to.
class StringVoidVecDataProvider : public StringItemsDataProvider {
public:
    void MoveItem(size_t from, size_t to) override;
    void SelectionChanged(const std::vector<size_t>&) override {}
    void Append(const std::string& s, void* d) {
        items.push_back(s);
        data.push_back(d);
    }
    void* GetData(int row) const { return row >= 0 && size_t(row) < data.size() ? data[size_t(row)] : nullptr; }
    void SetData(int row, void* d) {
        if (row >= 0 && size_t(row) < data.size())
            data[size_t(row)] = d;
    }
    void Clear() {
        items.clear();
        data.clear();
    }

    std::vector<void*> data;
};

// The widget is its own provider. ListBox is the first base, so its constructor runs before the
// DataProvider half and the row vectors exist, and its destructor after they are gone; neither may
// call back into the provider.
class CheckListBox : public ListBox, public DataProvider {
public:
    CheckListBox();
    ~CheckListBox() override;

    using ListBox::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Resize() override;

    size_t GetCount() override { return items.size(); }
    const char* GetItemAt(size_t row) override { return GetString(int(row)); }
    void MoveItem(size_t, size_t) override {}
    void RenameItem(size_t, const std::string&) override {}
    void SelectionChanged(const std::vector<size_t>& selection) override;
    void RenderItem(int row, const rect& rowRect, CssSkinnedObject* style, bool hovered, bool selected, int textX,
                    int textY, GLCharBuffer& buffer) override;
    bool ItemShown(int) override { return true; }
    bool OwnRenderer() override { return true; }

    void Add(const char* text);
    void Append(const char* text);
    void Delete(unsigned row);
    void Clear();
    void SetString(unsigned row, const char* text);
    const char* GetString(int row) const {
        return row >= 0 && size_t(row) < items.size() ? items[size_t(row)].c_str() : "";
    }
    bool IsEmpty() const { return items.empty(); }
    // A negative row needs no test of its own: -1 converts to the largest size_t and fails the
    // comparison.
    bool IsChecked(int row) const { return size_t(row) < checked.size() && checked[size_t(row)]; }
    // Sets the bit without running checkCallbacks; a row outside the list is ignored.
    void Check(int row, bool value) {
        if (size_t(row) < checked.size())
            checked[size_t(row)] = value;
    }
    int GetSelection() const { return ListBox::GetSelection(); }
    // Hides ListBox::SetSelection, so a call on a CheckListBox leaves the selection alone.
    void SetSelection(int) {}

    CheckBox checkBox;
    EventRegisterer<int> checkCallbacks;
    EventRegisterer<int> selectionCallbacks;
    std::vector<std::string> items;
    std::vector<bool> checked;
};
