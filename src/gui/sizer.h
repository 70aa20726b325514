// Sizers place a container's children by their maximum sizes: AlignSizer
// stacks and shares the free length, GridSizer places columns and rows,
// FormSizer places label and field rows in as many columns as fit.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/gui.h"

class Component;
class Container;

class Sizer {
public:
    Sizer() = default;
    virtual ~Sizer() = default;
    Sizer(const Sizer&) = delete;
    Sizer& operator=(const Sizer&) = delete;

    virtual void Size() = 0;
    virtual void RefreshSize() = 0;
    virtual bool IsVisible() = 0;
    virtual void DebugDraw() = 0;
    virtual Component* GetNext(Component*) { return nullptr; }
    virtual Component* GetNext(Sizer*) { return nullptr; }
    // Drops the items naming a component that is going away.
    virtual void Forget(Component*) {}

    Container* GetParent() const { return parent; }
    void SetParent(Container* p) { parent = p; }
    void SetMaxSize(const guisize& s) { maxSize = s; }
    void SetBorder(float b) { border = rect(b, b, b, b); }
    void SetBorder(const rect& b) { border = b; }
    void Show(bool on) { shown = on; }

    Container* parent = nullptr;
    Sizer* parentSizer = nullptr;
    struct {
        int32_t x = 0, y = 0, width = 0, height = 0;
    } area;
    rect border;  // left, top, right, bottom in x, y, width, height
    guisize maxSize{kUnbounded, kUnbounded};
    bool shown = true;

protected:
    // The inner area in whole pixels.
    void inner(int& ox, int& oy, int& w, int& h) const;
    // Appends c to the container's children.
    void adopt(Component* c);
    void debugItems(const std::vector<Component*>& comps, const std::vector<Sizer*>& sizers);
};

enum Align : int32_t { alignNormal = 0, alignLast = 1 };

struct AlignMeta {
    Component* component = nullptr;
    Sizer* sizer = nullptr;
    int32_t priority = 0;
    Align align = alignNormal;
};

class AlignSizer : public Sizer {
public:
    explicit AlignSizer(int vertical_) : vertical(vertical_) {}
    ~AlignSizer() override;
    void Add(Component* c, int priority = -1, Align align = alignNormal);
    void Add(Sizer* s, int priority = -1, Align align = alignNormal);
    void Clear();
    void Size() override;
    void RefreshSize() override;
    bool IsVisible() override;
    void DebugDraw() override;
    Component* GetNext(Component* c) override;
    void Forget(Component* c) override;

    std::vector<AlignMeta> items;
    int vertical;
};

enum GrowType : int32_t { growNone = 0, growX = 1, growBoth = 2 };

struct GridMeta {
    int32_t col = 0, row = 0;
    GrowType grow = growBoth;
    Component* component = nullptr;
    Sizer* sizer = nullptr;
};

class GridSizer : public Sizer {
public:
    GridSizer() = default;
    ~GridSizer() override;
    // Negative rows or columns are refused with a log line.
    void Add(Component* c, int col, GrowType g = growBoth) { Add(c, currentRow, col, g); }
    void Add(Sizer* s, int col, GrowType g = growBoth) { Add(s, currentRow, col, g); }
    void Add(Component* c, int row, int col, GrowType g);
    void Add(Sizer* s, int row, int col, GrowType g);
    void Clear();
    void ClearChildren();
    void IntoOneCol();
    void Size() override;
    void RefreshSize() override;
    bool IsVisible() override;
    void DebugDraw() override;
    void Forget(Component* c) override;

    std::vector<GridMeta> items;
    int currentRow = 0;

private:
    struct Table;
    void measure(Table& t, bool restore);
};

struct FormSizerData {
    Component* label = nullptr;
    Component* field = nullptr;
    Sizer* fieldSizer = nullptr;
};

class FormSizer : public Sizer {
public:
    FormSizer() = default;
    ~FormSizer() override;
    void AddCell(Component* field, Component* label);
    void AddCell(Sizer* fieldSizer, Component* label);
    void SetSpacing(int s) { spacing = s; }
    void SetCompSpacing(int s) { compSpacing = s; }
    // At least 1.
    void SetMaxColumns(int n) { maxColumns = n < 1 ? 1 : n; }
    void Size() override;
    void RefreshSize() override {}
    bool IsVisible() override { return true; }
    void DebugDraw() override;
    void Forget(Component* c) override;

    std::vector<FormSizerData> rows;
    int spacing = 0;
    int maxColumns = 1;
    int compSpacing = 5;
};
