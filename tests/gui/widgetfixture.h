#pragma once
// A root with a loaded skin sheet (with the system font), into which the
// widget tests place what they check.

#include <string>

#include "fonts/font.h"
#include "gui/component.h"
#include "skinfixture.h"

struct WidgetRoot {
    explicit WidgetRoot(const std::string& sheet, float dpi = 1.0f)
        : skin("global { font-family: DejaVu Sans; font-size: 13px; }\n" + sheet, dpi) {
        skin.Load();
        root.Resize(400, 300);
    }
    // Adds c at r and refreshes its style.
    template <class C>
    C* Add(C* c, rect r) {
        root.AddChild(c);
        c->position = r;
        c->Resize();
        return c;
    }
    // A mouse event at (x, y) in the root.
    bool Mouse(int type, int x, int y) {
        Event e(type);
        e.x = x;
        e.y = y;
        return root.ProcessEvent(&e);
    }
    bool Key(int type, int key) {
        Event e(type);
        e.keyCode = key;
        return root.ProcessEvent(&e);
    }
    SkinFolder skin;
    BaseContainer root;
};

inline Event At(int type, int x, int y) {
    Event e(type);
    e.x = x;
    e.y = y;
    return e;
}
