// Where the commands registerEventHandler and unregisterEventHandler keep
// the names scripts give: the script layer sits below game control, which
// installs the registries it keeps. With none installed the commands keep
// nothing.
#pragma once

#include <string>
#include <vector>

#include "base/wxstring.h"

class TScriptEventRegistry {
public:
    virtual ~TScriptEventRegistry() = default;
    virtual void RegisterMouseEventHandler(const wxString& name, const std::vector<int>& messages) = 0;
    virtual bool UnregisterMouseEventHandler(const wxString& name) = 0;
    virtual void RegisterKeyboardEventHandler(const wxString& name) = 0;
    virtual bool UnregisterKeyboardEventHandler(const wxString& name) = 0;
    virtual void RegisterEngineEventHandler(const wxString& name) = 0;
    virtual bool UnregisterEngineEventHandler(const wxString& name) = 0;
    virtual void RegisterEventHandlerMainLoop(const std::string& name) = 0;
    virtual bool UnregisterEventHandlerMainLoop(const std::string& name) = 0;
    virtual void RegisterEventHandlerActionArea(const std::string& name) = 0;
    virtual bool UnregisterEventHandlerActionArea(const std::string& name) = 0;
    // The one animation-started (or -stopped) handler; empty clears it.
    virtual void RegisterEventHandlerAnim(bool started, const wxString& name) = 0;
};

void SetScriptEventRegistry(TScriptEventRegistry* registry);
TScriptEventRegistry* ScriptEventRegistry();
