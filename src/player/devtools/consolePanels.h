// The side tabs of the graphical console. Each opener builds its panel
// afresh and hands it to ActivateConsolePanel, which marks the tab, installs
// the panel's per-frame work and replaces the panel area's content.
#pragma once

#include <functional>

class Container;
class Dialog;
class SwitchableComponent;
class TabBar;
class TConsoleGUI;

// Selects side tab `position` (every other tab loses the mark), installs
// `update` (may be empty) as the console's panel work and puts `panel` into
// the area; the previous panel goes to the toolkit's deferred deletion.
void ActivateConsolePanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs, int position, Container* panel,
                          std::function<void()> update);

void OpenOverviewPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs, Dialog* dialog);
void OpenLogPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenScenesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenCharactersPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenItemsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenValuesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenConditionsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenActionsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenSoundsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenAnimationsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenTexturesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenLuaExecutePanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenLuaHandlersPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenLuaErrorsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
void OpenSavegamesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs);
