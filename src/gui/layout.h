// Declarative layouts: a small tree of "v", "h" and "notebook" nodes over
// components, built into AlignSizers and notebooks of a container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Component;
class Container;
class Sizer;

class Layout {
public:
    // Copying moves: a layout held by the source passes to the copy.
    struct LayoutUnion {
        LayoutUnion(Component* c) : ptr(c), kind(0) {}
        LayoutUnion(Layout* l) : ptr(l), kind(1) {}
        LayoutUnion(const LayoutUnion& o) : ptr(o.ptr), kind(o.kind) {
            if (o.kind == 1)
                o.ptr = nullptr;
        }
        LayoutUnion& operator=(const LayoutUnion& o);
        ~LayoutUnion();
        Component* component() const { return kind == 0 ? static_cast<Component*>(ptr) : nullptr; }
        Layout* layout() const { return kind == 1 ? static_cast<Layout*>(ptr) : nullptr; }

        mutable void* ptr;
        int32_t kind;
    };

    template <class... C>
    Layout(const char* n, LayoutUnion c1, C... rest) : name(n ? n : "") {
        static_assert(sizeof...(C) <= 7, "a layout node holds at most eight children");
        children.push_back(c1);
        (children.push_back(LayoutUnion(rest)), ...);
    }
    virtual ~Layout() = default;
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    std::string name;
    std::vector<LayoutUnion> children;
};

// Builds the layout into a container (sizer null) or into an enclosing
// AlignSizer (container null). Nodes the language does not allow are
// skipped with a log line naming their path.
void ParseLayout(Layout* layout, Container* container, Sizer* sizer);

// Deeper nodes are not built.
constexpr int kMaxLayoutDepth = 64;
