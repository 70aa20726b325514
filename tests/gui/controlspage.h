/*
 * Builds the whole page in the constructor and keeps its widgets as public members, so that a
 * caller can reach each one directly. The order matters: toolkit and skin first, then the dialog
 * captions and the picture files, then the widgets, and last the layout that places them in root.
 * The two buttons open modal dialogs on that same root, which leave their answers in results.
 */
#pragma once
// The gallery's "controls" page: one declarative layout of labels with
// tooltips, buttons opening a message and an option dialog, check boxes, an
// option group, a notebook of two tabs (a check box; PNG and SVG bitmaps,
// one disabled, and a viewport) and a status bar, on the default skin.

#include <cstdlib>
#include <string>

#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/dialog.h"
#include "gui/guidraw.h"
#include "gui/layout.h"
#include "gui/pictures.h"
#include "gui/sizer.h"
#include "skinfixture.h"

// Without the environment variable the path is relative, so the program must then run three levels
// below the source root.
inline std::string defaultSkinFolder() {
    const char* src = std::getenv("BRN_TEST_SOURCE_DIR");
    return std::string(src ? src : "../../..") + "/src/gui/skin/";
}

struct ControlsPage {
    explicit ControlsPage(int width = 400, int height = 300) {
        GuiInit();
        skin.SetFolder(defaultSkinFolder());
        skin.LoadSkin();
        MessageDialog::SetStaticTexts("OK", "Yes", "No");
        png = dir / "red.png";
        svg = dir / "green.svg";
        // The pixel value has red in its low byte and alpha in the high one, so this is opaque
        // red. Both files must exist before the bitmaps that name them are created.
        WritePng(png, 16, 16, [](int, int) { return 0xFF0000FFu; });
        brntest::writeBytes(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                                 "<rect width=\"16\" height=\"16\" fill=\"#00ff00\"/></svg>");
        root.Resize(width, height);

        label = new Label("Controls of the toolkit", "A label with a tooltip", "label");
        message = new Button("&Message");
        option = new Button("&Options");
        check = new CheckBox("Check me");
        second = new CheckBox("Second box");
        group = new RadioButtonCollector(3);
        group->Set("Pick one", {"One", "Two", "Three"});
        tabCheck = new CheckBox("In a tab");
        redBitmap = new Bitmap(png, "");
        redBitmap->SetToolTip("A PNG bitmap");
        greenBitmap = new Bitmap(svg, "");
        greenBitmap->Disable();
        view = new Viewport;
        view->SetMaxSize(guisize(40, 16));
        view->registerCallback([](void* v) {
            auto* self = static_cast<Viewport*>(v);
            // A margin of 4 on each side shrinks a 40 x 16 viewport to a 32 x 8 box. With red in
            // the low byte the colour is yellow.
            guiPainter().BoxF(roffsetx + 4, roffsety + 4, self->position.width - 8, self->position.height - 8, 0x00FFFF,
                              1.0f);
        });
        status = new StatusBar;
        status->SetText("Ready");

        Layout page("v", label, new Layout("h", message, option), new Layout("h", check, second), group,
                    new Layout("notebook", new Layout("Checks", new Layout("v", tabCheck)),
                               new Layout("Pictures", new Layout("h", redBitmap, greenBitmap, view))),
                    status);
        root.LayoutCreator(&page);
        root.Resize();
        // The layout creates the notebook itself from its name, so the pointer has to be looked up
        // among the root's direct children afterwards.
        for (Component* c : root.children)
            if (auto* n = dynamic_cast<Notebook*>(c))
                book = n;

        // The callbacks capture this, so the page must stay at its address and must not be copied
        // or moved.
        message->clickCallbacks += [this] {
            auto* d = new MessageDialog("Something happened.", "Message", false);
            d->ShowModal(&root, [this](bool ok) { results.push_back(ok ? 1 : 0); });
            dialog = d;
        };
        option->clickCallbacks += [this] {
            // Empty texts get no button, so this dialog offers the first and third choice.
            auto* d = new OptionDialog("Choose", "Options", "First", "", "Third", "");
            d->ShowModal(&root, [this](bool ok) { results.push_back(ok ? 1 : 0); });
            dialog = d;
        };
    }

    // The middle of a component in root coordinates.
    static point Centre(Component* c) {
        // Starts from half the size in the component's own coordinates, cut to whole pixels;
        // GetRealPos then converts x and y in place.
        int x = int(c->position.width / 2), y = int(c->position.height / 2);
        c->GetRealPos(x, y, false);
        return point(float(x), float(y));
    }

    // Members are destroyed in reverse order: root goes first, then the skin, and the folder with
    // the pictures last.
    brntest::TempDir dir{"brn_gui_controls"};
    SkinManager skin;
    BaseContainer root;
    std::string png, svg;
    Label* label;
    Button *message, *option;
    CheckBox *check, *second, *tabCheck;
    RadioButtonCollector* group;
    Bitmap *redBitmap, *greenBitmap;
    Viewport* view;
    StatusBar* status;
    Notebook* book = nullptr;
    // Points to the dialog opened last; nothing here clears it when that dialog finishes.
    Dialog* dialog = nullptr;
    std::vector<int> results;
};
