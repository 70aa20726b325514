// Small building blocks: a fixed spacer, a separator line, a captioned box,
// a container that draws its own style, a style holder for parts that other
// widgets draw, and the nodes of a labelled item tree.
#pragma once

#include <string>
#include <vector>

#include "fonts/font.h"
#include "gui/component.h"
#include "gui/skinmanager.h"

class EmptySpace : public Component {
public:
    EmptySpace(int w, int h);
};

class StaticLine : public Component {
public:
    StaticLine();
    using Component::ProcessEvent;
    bool ProcessEvent(Event*) override { return false; }
    void Render() override {}
};

class StaticBox : public Container, public CssSkinnedObject {
public:
    explicit StaticBox(const std::string& label);
    void Render() override;
    void Resize() override { Container::Resize(); }
    void RefreshSize() override;
    std::string label;
};

class CssContainer : public Container, public CssSkinnedObject {
public:
    explicit CssContainer(const char* domName);
    void Render() override;
    void RefreshSize() override;
    void SetMaxWidth(int px);
    int32_t maxWidth = -1;
};

// Never placed in a layout: its owner sets its parent, refreshes its style
// and draws with DoFill on it.
class ItemStyle : public CssSkinnedObject, public Component {
public:
    explicit ItemStyle(const char* domName) : Component(domName) {}
    // It is listed in no child list: its parent must not be told about it.
    ~ItemStyle() override { parent = nullptr; }
};

class TreeItem {
public:
    TreeItem(const std::string& label, int image, void* userData);
    TreeItem(const std::string& label, const std::vector<int>& images, bool flag);
    virtual ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;
    void AddChild(TreeItem* child);

    std::vector<TreeItem*> children;
    TreeItem* parentItem = nullptr;
    bool flag = false;
    std::string label;
    std::vector<int32_t> images;
    int32_t image = -1;
    void* userData = nullptr;
    int32_t row = -1;
    GLCharBuffer labelBuffer;
};

// The background colour a font draws on, searched from c upwards over at
// most 6 - depth components (depth 0 to 6): the first skinned one with a
// text background gives it.
void SearchParent(Component* c, TFreetypeFont* font, int depth = 0);
