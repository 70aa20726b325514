// The shared completion list provider: rows, icons by scale, acceptance
// through the editor's event filter, the lazily built row text.
#include <gtest/gtest.h>

#include "gui/autocomplete.h"
#include "gui/listbox.h"
#include "gui/scripteditor.h"
#include "recordingpainter.h"
#include "widgetfixture.h"

TEST(AutocompleteData, IconTableFollowsTheSkinScale) {
    for (float dpi : {1.0f, 1.5f}) {
        WidgetRoot w("", dpi);
        AutocompleteData data(nullptr);
        EXPECT_EQ(data.icons, dpi > 1.0f ? svgImages : pngImages) << dpi;
        EXPECT_STREQ(data.icons[ADVar], dpi > 1.0f ? "autocompl/var.svg" : "autocompl/var.png");
    }
}

TEST(AutocompleteData, RowsAndNames) {
    AutocompleteData data(nullptr);
    data.rows.emplace_back("alpha", "field", ADLocal, nullptr);
    data.rows.emplace_back("end", "keyword", ADEnum, nullptr);
    EXPECT_EQ(data.GetCount(), 2u);
    EXPECT_STREQ(data.GetItemAt(1), "end");
    EXPECT_STREQ(data.GetItemAt(7), "");
    EXPECT_TRUE(data.OwnRenderer());
}

// A user's pick sends Tab key-up to the editor, whose filter accepts; a key
// the service forwards does not.
TEST(AutocompleteData, SelectionAcceptsUnlessSuppressed) {
    WidgetRoot w("");
    ScriptEditor* editor = w.Add(new ScriptEditor, rect(0, 0, 300, 200));
    std::vector<std::pair<int, int>> seen;
    editor->eventFilter = [&](Event* e) {
        if (e->IsKeyboard())
            seen.emplace_back(e->type, e->keyCode);
        return false;
    };
    AutocompleteData data(editor);
    data.SelectionChanged({0});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(4, 60));
    EXPECT_TRUE(editor->HasFocus());
    data.suppressAccept = true;
    data.SelectionChanged({0});
    EXPECT_EQ(seen.size(), 1u);
}

// The text is built once; an empty type still gets its blank and the grey
// region lies past the name.
TEST(AutocompleteData, RowTextBuiltOnFirstDraw) {
    WidgetRoot w("");
    RecordingPainter painter;
    AutocompleteData* data = new AutocompleteData(nullptr);
    data->rows.emplace_back("name", "", ADClass, nullptr);
    data->rows.emplace_back("parent", "field", ADLocal, nullptr);
    ListBox* list = w.Add(new ListBox(data), rect(0, 0, 200, 200));
    list->Render();
    EXPECT_EQ(data->rows[0].display, "name ");
    EXPECT_EQ(data->rows[1].display, "parent field");
    EXPECT_EQ(data->typeRegion[0].start, 7u);
    EXPECT_EQ(data->typeRegion[0].end, 13u);
    EXPECT_EQ(data->typeRegion[0].colour, 0x666666);
    data->rows[1].name = "changed";
    list->Render();
    EXPECT_EQ(data->rows[1].display, "parent field");
}
