/*
 * Building a TextPage sets up the GUI, the skin, the script colours and font, then a tree of
 * widgets under root, so a test needs only the object and its pointers. The steps depend on each
 * other: the scheme file is written before it is loaded, the widgets exist before the layout
 * places them, and the highlight pattern is added before the editor formats its text. Events sent
 * into root reach the widgets, and the callbacks connected last record the outcome in
 * selectEvents, dialog and results.
 */
#pragma once
// The gallery's "text" page: two text boxes (the first in a scroll pane), a
// list box of many rows in a scroll pane, a check list, a script editor with
// a sample Lua text coloured by a scheme file of ours, a spinner, a check
// box, a button opening a message dialog, a progress bar and a colour picker,
// on the default skin.

#include <string>

#include "controlspage.h"
#include "gui/colorpicker.h"
#include "gui/listbox.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "gui/valuewidgets.h"
#include "testutil/fsutil.h"

// Each word of the highlight pattern set in the constructor (local, function, return, end) occurs
// here at least once, next to a comment and a string that hold other text.
inline const char* kSampleLua = "-- A sample script\n"
                                "local Player = {}\n"
                                "function Player:walk (x, y)\n"
                                "  self.x = x + 1\n"
                                "  return \"walked\"\n"
                                "end\n"
                                "Player.stop = function(reason) end\n";

// Our own scheme: a dark blue background, yellow keywords.
inline const char* kSampleScheme =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key><string>Gallery</string>"
    "<key>settings</key><array>"
    "<dict><key>settings</key><dict><key>background</key><string>#102040</string>"
    "<key>caret</key><string>#ffffff</string><key>foreground</key><string>#e0e0e0</string></dict></dict>"
    "<dict><key>name</key><string>Keyword</string><key>scope</key><string>keyword</string>"
    "<key>settings</key><dict><key>foreground</key><string>#ffd700</string></dict></dict>"
    "</array></dict></plist>";

// The callbacks capture this, so a page must stay where it was built: a copy or a moved page would
// leave them writing into the old object.
struct TextPage {
    explicit TextPage(int rows, int width = 640, int height = 480) {
        GuiInit();
        skin.SetFolder(defaultSkinFolder());
        skin.LoadSkin();
        brntest::writeBytes(dir / "gallery.tmTheme", kSampleScheme);
        loadScriptColors(dir / "gallery.tmTheme");
        MessageDialog::SetStaticTexts("OK", "Yes", "No");
        // The name is global and filled only when empty, so a font chosen earlier stays; the font
        // itself is created again for each page.
        if (scriptFontName.empty())
            scriptFontName = GetSystemFontFile("DejaVu Sans Mono");
        scriptFont.CreateFont(wxString(scriptFontName), 13, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
        root.Resize(width, height);

        first = new TextBox;
        first->SetPlaceholderText("Type here");
        firstPane = new ScrollPane(first);
        firstPane->SetMaxSize(guisize(220, 26));
        second = new TextBox;
        second->SetMaxSize(guisize(220, 26));
        provider = new StringVecDataProvider;
        // Rows count from 0: rows = 3 gives "Row 0" to "Row 2", and 0 leaves the list empty.
        for (int i = 0; i < rows; ++i)
            provider->Append("Row " + std::to_string(i));
        list = new ListBox(provider);
        listPane = new ScrollPane(list);
        listPane->SetMaxSize(guisize(200, 150));
        checks = new CheckListBox;
        for (const char* t : {"Sound", "Music", "Voices"})
            checks->Add(t);
        checks->Check(1, true);
        checksPane = new ScrollPane(checks);
        checksPane->SetMaxSize(guisize(120, 150));
        editor = new ScriptEditor;
        editor->autowrap = false;
        editorPane = new ScrollPane(editor);
        editorPane->SetMaxSize(guisize(300, 150));
        spinner = new Spinner(0, 100, 42);
        check = new CheckBox("Check");
        button = new Button("Dialog");
        progress = new ProgressBar;
        progress->SetMaxSize(guisize(120, 16));
        // 60 of 100 fills three fifths of the bar, 72 pixels at its greatest width of 120.
        progress->SetRange(100);
        progress->SetValue(60);
        picker = new ColorPicker;

        // The "v" layout stacks three "h" rows: the text boxes, the scrolled lists with the
        // editor, and the small controls.
        Layout page("v", new Layout("h", firstPane, second), new Layout("h", listPane, checksPane, editorPane),
                    new Layout("h", spinner, check, button, progress, picker));
        root.LayoutCreator(&page);
        root.Resize();
        editor->SetText(kSampleLua);
        // The \b at both ends keeps "end" from matching inside a longer word. "keyword" is the
        // scope that the sample scheme colours #ffd700.
        editor->highlightPatterns.emplace_back("\\b(local|function|return|end)\\b", "keyword");
        editor->FormatText();
        list->Bind(evListSelect, [this](Event*) {
            ++selectEvents;
            return false;
        });
        button->clickCallbacks += [this] {
            auto* d = new MessageDialog("A message from the text page.", "Message", false);
            // The answer arrives through this callback: 1 for ok, 0 otherwise, appended in the
            // order the dialogs are answered.
            d->ShowModal(&root, [this](bool ok) { results.push_back(ok ? 1 : 0); });
            dialog = d;
        };
    }

    // Members are destroyed from the last to the first, so root goes before the skin its widgets
    // were styled with, and the folder goes last.
    brntest::TempDir dir{"brn_gui_textpage"};
    SkinManager skin;
    BaseContainer root;
    TextBox *first, *second;
    ScrollPane *firstPane, *listPane, *checksPane, *editorPane;
    StringVecDataProvider* provider;
    ListBox* list;
    CheckListBox* checks;
    ScriptEditor* editor;
    Spinner* spinner;
    CheckBox* check;
    Button* button;
    ProgressBar* progress;
    ColorPicker* picker;
    // Null until the button is first clicked, then the dialog opened last; closing a dialog does
    // not reset it here.
    Dialog* dialog = nullptr;
    int selectEvents = 0;
    std::vector<int> results;
};
