/*
 * Turns a Layout tree into sizers and notebooks. ParseLayout starts a recursive walk at depth 1;
 * each accepted node makes an AlignSizer, puts it in the container or the enclosing sizer, and
 * then adds its children to it. A notebook node makes a page container for each usable tab and
 * starts again inside it. Bad nodes are logged and skipped while their siblings are still built.
 */
#include "gui/layout.h"

#include "base/wxlog.h"
#include "gui/bars.h"
#include "gui/component.h"
#include "gui/sizer.h"

Layout::LayoutUnion& Layout::LayoutUnion::operator=(const LayoutUnion& o) {
    // Self-assignment must stop here, or the layout would be deleted and its pointer kept.
    if (this == &o)
        return *this;
    if (kind == 1)
        delete static_cast<Layout*>(ptr);
    ptr = o.ptr;
    kind = o.kind;
    // The source keeps kind 1 with a null pointer, so its destructor deletes nothing and layout()
    // returns null.
    if (o.kind == 1)
        o.ptr = nullptr;
    return *this;
}

Layout::LayoutUnion::~LayoutUnion() {
    if (kind == 1)
        delete static_cast<Layout*>(ptr);
}

namespace {

void skipped(const std::string& path, const char* why) {
    BRN_LOG(wxLOG_Warning, L"Layout node %s skipped: %s", path, std::string(why));
}

// The container a sizer tree places its components in.
Container* target(Container* container, Sizer* sizer) { return container ? container : sizer->GetParent(); }

void build(Layout* layout, Container* container, Sizer* sizer, int depth, const std::string& parentPath) {
    if (!layout || (!container && !sizer))
        return;
    const std::string path = parentPath.empty() ? layout->name : parentPath + "/" + layout->name;
    // With the root at 1, a chain of 64 nested stacks is built in full and the 65th is skipped
    // with all below it.
    if (depth > kMaxLayoutDepth) {
        skipped(path, "nested too deep");
        return;
    }
    const bool stack = layout->name == "v" || layout->name == "h";
    if (!stack && layout->name != "notebook") {
        skipped(path, "unknown node name");
        return;
    }
    auto* own = new AlignSizer(layout->name == "v" ? 1 : 0);
    if (container) {
        // The container owns its sizer: one it replaces is not kept.
        Sizer* old = container->GetSizer();
        container->SetSizer(own);
        delete old;
    } else {
        static_cast<AlignSizer*>(sizer)->Add(own, -1, alignNormal);
    }
    Container* into = target(container, sizer);
    if (stack) {
        for (const Layout::LayoutUnion& u : layout->children) {
            if (Component* c = u.component()) {
                if (into && into->HasChild(c)) {
                    skipped(path, "component listed twice");
                    continue;
                }
                own->Add(c, -1, alignNormal);
            } else if (Layout* l = u.layout()) {
                build(l, nullptr, own, depth + 1, path);
            }
        }
        return;
    }
    auto* book = new Notebook;
    own->Add(book, -1, alignNormal);
    for (const Layout::LayoutUnion& u : layout->children) {
        Layout* tab = u.layout();
        if (!tab) {
            skipped(path, "a component directly under a notebook");
            continue;
        }
        const std::string tabPath = path + "/" + tab->name;
        // Only the first child of a tab is built; any further ones are ignored.
        Layout* first = tab->children.empty() ? nullptr : tab->children.front().layout();
        if (!first) {
            skipped(tabPath, "a tab without a layout as its first child");
            continue;
        }
        auto* page = new Container("tab");
        book->AddTab(tab->name, page);
        book->ownedPages.push_back(page);
        // The tab node counts as a level of its own: a notebook at depth 2 gives its tab contents
        // depth 4.
        build(first, page, nullptr, depth + 2, tabPath);
    }
}

}  // namespace

void ParseLayout(Layout* layout, Container* container, Sizer* sizer) { build(layout, container, sizer, 1, ""); }

void Container::LayoutCreator(Layout* layout) { ParseLayout(layout, this, nullptr); }
