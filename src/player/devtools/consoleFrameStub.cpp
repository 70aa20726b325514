// Temporary stand-in for the console frame's side of the panel protocol, until the frame lands.
#include <utility>

#include "gui/bars.h"
#include "gui/component.h"
#include "gui/controls.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consolePanels.h"

TConsoleGUI::TConsoleGUI() = default;
TConsoleGUI::~TConsoleGUI() = default;

void ActivateConsolePanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs, int position,
                          Container* panel, std::function<void()> update) {
    // Without a tab bar the marking is skipped and the panel is still installed.
    if (tabs) {
        int index = 0;
        for (Component* c : tabs->GetChildren()) {
            if (auto* b = dynamic_cast<TabButton*>(c))
                b->selected = index == position;
            // Children that are not tab buttons advance the index too, so position counts all the
            // bar's children.
            ++index;
        }
    }
    console.panelUpdateActive = false;
    console.panelUpdate = std::move(update);
    // An empty update leaves the flag false, which also ends the previous panel's per-frame work.
    console.panelUpdateActive = bool(console.panelUpdate);
    if (area)
        area->Replace(panel);
}
