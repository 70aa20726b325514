// The console's live views of sound, animations and atlas textures.
#include <cstdio>
#include <string>
#include <vector>

#include "audio/soundInterface.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/listbox.h"
#include "gui/scrollpane.h"
#include "gui/sizer.h"
#include "gui/textedit.h"
#include "player/animation/animationGame.h"
#include "player/gameParts.h"
#include "player/devtools/console.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consolePanels.h"
#include "player/devtools/consoleProviders.h"
#include "player/devtools/consoleViewers.h"

namespace {

// Shows sounds, running animations and textures as lists that are refilled at every panel update.
// The animation and texture tabs share medViewer: picking a row stores its index, and the drawing
// area's renderOverride passes that index to ConsoleCanvas and puts the returned text into the
// label. Since the index is kept apart from the list, it survives the constant refilling. It names
// a position, not a particular object.
constexpr int kMedSoundsTab = 8, kMedAnimationsTab = 9, kMedTexturesTab = 10;
constexpr unsigned kMedViewColour = 0xff0000;
constexpr float kMedViewAlpha = 0.6f;

// The layout both viewers share: the list on the left, the drawing area and
// its label on the right. The selected row lives on the heap, shared by the
// list's handler and the drawing, and goes with the drawing area.
struct MedViewer {
    // Plain pointers that the struct does not free. The callers copy the ones they need into their
    // lambdas, because the struct itself is a local that is gone when the panel is drawn.
    Container* panel;
    StringVecDataProvider* rows;
    ListBox* list;
    OverrideableComponent* view;
    Label* label;
    int* selected;
};

// Builds the panel but does not activate it: the caller still has to set renderOverride and pass
// the panel to ActivateConsolePanel. labelText stands in the label until a draw replaces it.
MedViewer medViewer(const std::string& labelText) {
    MedViewer v;
    v.panel = new Container("");
    auto* row = new AlignSizer(0);
    v.panel->SetSizer(row);
    auto* left = new AlignSizer(1);
    row->Add(left, -1, alignNormal);
    v.rows = new StringVecDataProvider;
    v.rows->canRename = false;
    v.list = new ListBox(v.rows);
    auto* pane = new ScrollPane(v.list);
    pane->SetMaxSize(guisize(200, 10000));
    left->Add(pane, -1, alignNormal);
    auto* right = new AlignSizer(1);
    row->Add(right, -1, alignNormal);
    v.view = new OverrideableComponent;
    v.label = new Label(labelText);
    right->Add(v.view, -1, alignNormal);
    right->Add(v.label, -1, alignNormal);
    // No row is chosen when the view opens.
    int* selected = new int(-1);
    v.selected = selected;
    // Captures the heap pointer and not v, which is returned by value and would leave a reference
    // dangling.
    v.rows->selectionCallbacks += [selected](int index) { *selected = index; };
    v.view->eventOverride = [](Event*) {};
    // The index is freed together with the drawing area, so neither the row callback nor
    // renderOverride may run after that.
    v.view->destroyCallback = [selected] { delete selected; };
    return v;
}

// The label may have changed size: its container lays out again.
void medRelayout(Label* label) {
    // A label that is not in a container has nothing to lay out.
    if (Container* parent = label->GetParent())
        parent->Resize();
}

wxPoint medOrigin() { return wxPoint(int(roffsetx), int(roffsety)); }

}  // namespace

void OpenSoundsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    auto* panel = new Container("");
    auto* column = new AlignSizer(1);
    panel->SetSizer(column);
    auto* sounds = new SoundDataProvider;
    auto* list = new ListBox(sounds);
    column->Add(new ScrollPane(list), -1, alignNormal);
    ActivateConsolePanel(console, area, tabs, kMedSoundsTab, panel, [sounds, list] {
        // The cast gives null when the sound manager is of another type, so Collect gets null in
        // that case as well as without game parts.
        sounds->Collect(GameParts() ? dynamic_cast<TSoundBase*>(GameParts()->GetSoundManager()) : nullptr);
        // Drops the cached row drawings after collecting, so the list is drawn from the new data.
        list->ClearBuffer(-1);
    });
}

void OpenAnimationsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    MedViewer v = medViewer("\n\n\n\n\n\n");
    OverrideableComponent* view = v.view;
    Label* label = v.label;
    int* selected = v.selected;
    view->renderOverride = [view, label, selected] {
        std::vector<wxString> lines;
        {
            // The inner block ends the clip before the layout runs, so medRelayout works outside
            // it.
            ComponentClip clip(view);
            const int count = ConsoleCanvas().AnimationCount();
            // Animations can end while one is picked. With index 4 and three left, the last one,
            // 2, is drawn; with none left the index becomes -1, which again means no choice.
            if (*selected >= count)
                *selected = count - 1;
            ConsoleCanvas().DrawAnimation(*selected, medOrigin(), kMedViewColour, kMedViewAlpha, lines);
            std::string text;
            for (const wxString& line : lines) {
                // One label line for each text line that DrawAnimation returned. The number can
                // differ between draws, which is why the layout follows.
                text += line.mb_str();
                text += '\n';
            }
            label->SetLabel(text);
        }
        medRelayout(label);
    };
    StringVecDataProvider* rows = v.rows;
    ListBox* list = v.list;
    ActivateConsolePanel(console, area, tabs, kMedAnimationsTab, v.panel, [rows, list] {
        rows->Clear();
        list->ClearBuffer(-1);
        for (const TGAnimation* a : TGAnimation::GetRunningAnimations())
            if (a)
                rows->Append(a->GetDataObject().GetName().mb_str());
    });
}

void OpenTexturesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    MedViewer v = medViewer("\n");
    OverrideableComponent* view = v.view;
    Label* label = v.label;
    int* selected = v.selected;
    view->renderOverride = [view, label, selected] {
        {
            ComponentClip clip(view);
            wxString info;
            // Without game parts the pointer is taken to be at (0, 0).
            const wxPoint pointer = GameParts() ? GameParts()->GetMousePos() : wxPoint(0, 0);
            // The label changes only when DrawTexture returns true; otherwise it keeps the text of
            // an earlier draw.
            if (ConsoleCanvas().DrawTexture(*selected, medOrigin(), kMedViewColour, kMedViewAlpha, info, 1.0f, pointer))
                label->SetLabel(std::string(info.mb_str()));
        }
        medRelayout(label);
    };
    StringVecDataProvider* rows = v.rows;
    ListBox* list = v.list;
    ActivateConsolePanel(console, area, tabs, kMedTexturesTab, v.panel, [rows, list] {
        rows->Clear();
        list->ClearBuffer(-1);
        // Row i is labelled with its number and stands for texture i, so the picked row can go to
        // DrawTexture as it is. Other rows in between would break this match.
        const int count = ConsoleCanvas().TextureCount();
        for (int i = 0; i < count; ++i)
            rows->Append(std::to_string(i));
    });
}
