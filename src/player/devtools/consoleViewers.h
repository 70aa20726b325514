// A bare widget whose drawing, input and end are given as functions: the
// drawing area of the console's animation and texture views.
#pragma once

#include <functional>

#include "gui/component.h"
#include "gui/skinmanager.h"

class OverrideableComponent : public Component, public CssSkinnedObject {
public:
    OverrideableComponent() : Component("") {}
    ~OverrideableComponent() override {
        if (destroyCallback)
            destroyCallback();
    }
    using Component::ProcessEvent;
    // Every event counts as handled, so nothing reaches the widgets behind.
    bool ProcessEvent(Event* e) override {
        if (eventOverride)
            eventOverride(e);
        return true;
    }
    void Render() override {
        if (renderOverride)
            renderOverride();
    }

    std::function<void(Event*)> eventOverride;
    std::function<void()> renderOverride;
    std::function<void()> destroyCallback;
};
