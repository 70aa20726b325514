// The registries of game control as the script commands reach them.
#pragma once

#include "player/control/gameControl.h"
#include "player/runtimeServices.h"

// The registries as the script commands see them.
class TGameControl::Registry : public TScriptEventRegistry {
public:
    // Holds a reference and no handler names of its own, so the control must outlive this object.
    explicit Registry(TGameControl& control) : m_control(control) {}
    void RegisterMouseEventHandler(const wxString& n, const std::vector<int>& m) override {
        m_control.RegisterMouseEventHandler(n, m);
    }
    bool UnregisterMouseEventHandler(const wxString& n) override { return m_control.UnregisterMouseEventHandler(n); }
    void RegisterKeyboardEventHandler(const wxString& n) override { m_control.RegisterKeyboardEventHandler(n); }
    bool UnregisterKeyboardEventHandler(const wxString& n) override {
        return m_control.UnregisterKeyboardEventHandler(n);
    }
    void RegisterEngineEventHandler(const wxString& n) override { m_control.RegisterEngineEventHandler(n); }
    bool UnregisterEngineEventHandler(const wxString& n) override { return m_control.UnregisterEngineEventHandler(n); }
    void RegisterEventHandlerMainLoop(const std::string& n) override { m_control.RegisterEventHandlerMainLoop(n); }
    bool UnregisterEventHandlerMainLoop(const std::string& n) override {
        return m_control.UnregisterEventHandlerMainLoop(n);
    }
    void RegisterEventHandlerActionArea(const std::string& n) override { m_control.RegisterEventHandlerActionArea(n); }
    bool UnregisterEventHandlerActionArea(const std::string& n) override {
        return m_control.UnregisterEventHandlerActionArea(n);
    }
    // The animation handlers are single names rather than lists: a new name replaces the one
    // before. It is kept in the control, where SaveEventHandlers reads it, and also told to the
    // animations service.
    void RegisterEventHandlerAnim(bool started, const wxString& n) override {
        (started ? m_control.animStartedHandler : m_control.animStoppedHandler) = n;
        Runtime().animations->RegisterEventHandlerAnim(started, n);
    }

private:
    TGameControl& m_control;
};

// The slot owns the registry, while the script side gets only a raw pointer to it. The slot must
// therefore stay filled until RemoveControlRegistry has run.
inline void InstallControlRegistry(TGameControl& control, std::unique_ptr<TGameControl::Registry>& slot) {
    slot = std::make_unique<TGameControl::Registry>(control);
    SetScriptEventRegistry(slot.get());
}
inline void RemoveControlRegistry(std::unique_ptr<TGameControl::Registry>& slot) {
    // The global pointer is cleared only while it still names this slot's registry, so one
    // installed meanwhile by another control stays in place.
    if (ScriptEventRegistry() == slot.get())
        SetScriptEventRegistry(nullptr);
    // Destroyed last, after the script side has let go of the pointer.
    slot.reset();
}
