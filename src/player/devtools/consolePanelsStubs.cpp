// Placeholder side tabs (empty panels) until their own files take over.
#include "gui/component.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consolePanels.h"

// Gives each of the tabs 2 to 10 a new, empty container. The functions differ only in the tab
// number, and they hand console, area and tab bar straight on to ActivateConsolePanel. The last
// argument is null where panels with content pass the function that refreshes them, so these have
// nothing to update. The number has to match the tab's place in the bar, or the panel would open
// under another tab.
void OpenScenesPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 2, new Container(""), nullptr); }
void OpenCharactersPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 3, new Container(""), nullptr); }
void OpenItemsPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 4, new Container(""), nullptr); }
void OpenValuesPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 5, new Container(""), nullptr); }
void OpenConditionsPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 6, new Container(""), nullptr); }
void OpenActionsPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 7, new Container(""), nullptr); }
void OpenSoundsPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 8, new Container(""), nullptr); }
void OpenAnimationsPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 9, new Container(""), nullptr); }
void OpenTexturesPanel(TConsoleGUI& c, SwitchableComponent* a, TabBar* t) { ActivateConsolePanel(c, a, t, 10, new Container(""), nullptr); }
