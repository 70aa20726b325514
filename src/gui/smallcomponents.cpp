/*
 * Draws and sizes a few simple widgets and keeps the ownership links of a labelled tree. The size
 * refreshes set margins or limits around the Container call, and the renders draw their own
 * background or caption before Container draws the rest. SearchParent links a font to its
 * surroundings by copying the nearest text background found up the parents.
 */
#include "gui/smallcomponents.h"

#include "gui/sizer.h"

EmptySpace::EmptySpace(int w, int h) : Component("emptyspace") {
    minSize = guisize(float(w), float(h));
    maxSize = guisize(float(w), float(h));
}

StaticLine::StaticLine() : Component("staticline") { maxSize.height = 5; }

StaticBox::StaticBox(const std::string& l) : Container("staticbox"), label(l) {}

void StaticBox::RefreshSize() {
    Container::RefreshSize();
    margin[0] = 5;
    // This margin makes room for the caption: a 12-pixel font gives 17, and Render puts the text
    // 14 above roffsety.
    margin[1] = float(font ? font->pixelSize : 0) + 5;
    margin[2] = 5;
    margin[3] = 5;
}

void StaticBox::Render() {
    SearchParent(parent, font);
    if (font) {
        textBackground = unsigned(font->bgColor);
        font->RenderString(roffsetx, roffsety - 2 - float(font->pixelSize), label, 1, nullptr, false, nullptr, nullptr,
                           0);
    }
    Container::Render();
}

CssContainer::CssContainer(const char* domName) : Container(domName) {}

// The limit is scaled once, here: 200 at a factor of 1.5 is stored as 300.
void CssContainer::SetMaxWidth(int px) { maxWidth = int(float(px) * SkinManager::Dpi()); }

void CssContainer::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), true, false, false, false);
    Container::Render();
}

void CssContainer::RefreshSize() {
    if (sizer)
        sizer->SetBorder(rect(padding[0], padding[1], padding[2], padding[3]));
    Container::RefreshSize();
    if (maxWidth != -1)
        maxSize.width = float(maxWidth);
}

TreeItem::TreeItem(const std::string& l, int img, void* data) : label(l), image(img), userData(data) {}

TreeItem::TreeItem(const std::string& l, const std::vector<int>& imgs, bool f) : flag(f), label(l), images(imgs) {}

TreeItem::~TreeItem() {
    // A node owns its children, so they must come from new and have one parent.
    for (TreeItem* c : children)
        delete c;
}

void TreeItem::AddChild(TreeItem* child) {
    if (!child)
        return;
    children.push_back(child);
    child->parentItem = this;
}

void SearchParent(Component* c, TFreetypeFont* font, int depth) {
    if (!font || depth < 0)
        return;
    for (int i = depth; c && i < 6; ++i, c = c->GetParent()) {
        CssSkinnedObject* s = c->Skinned();
        if (s && s->textBackground != kNoColour) {
            font->bgColor = int(s->textBackground & 0x00FFFFFFu);
            return;
        }
    }
}
