// Movable, resizable dialogs inside the root: a skinned frame with a title
// strip, a close mark and a content container, shown as an overlay or as a
// modal overlay that ends with Finish; and the ready-made message and
// option dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fonts/font.h"
#include "gui/component.h"
#include "gui/skinmanager.h"
#include "gui/smallcomponents.h"

class Sizer;

class DialogTitle : public CssSkinnedObject, public Component {
public:
    DialogTitle() : Component("dialogtitle") {}
    // Embedded in its dialog and listed nowhere: the dialog is not told.
    ~DialogTitle() override { parent = nullptr; }
};

class Dialog : public CssSkinnedObject, public Container {
public:
    Dialog();
    ~Dialog() override;
    using Container::ProcessEvent;
    void Resize() override;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void DebugDraw() override;
    void RefreshSize() override {}

    void SetTitle(const std::string& t);
    void SetSizer(Sizer* s);
    void SetAutoHeight() { autoHeight = true; }
    void SetCloseable(bool on) { closeable = on; }
    void SetPosition(const rect& r);
    void Show(BaseContainer* root);
    void ShowModal(BaseContainer* root, std::function<void(bool)> onFinish);
    // Runs the callback once per showing, then leaves the root's overlays
    // and goes to its deferred deletion.
    void Finish(bool ok);

    DialogTitle titleBar;
    ItemStyle closeGlyph{"close"};
    std::function<void(bool)> onFinish;
    GLCharBuffer titleBuffer;
    std::string title = "Dialog";
    point dragStart;
    point lastMouse;
    int32_t titleHeight;
    int32_t dragMode = 0;
    bool autoHeight = false;
    CssContainer* content;
    bool closeable = true;
    bool finished = false;

private:
    rect closeRect();
    void placeContent();
    void centre(BaseContainer* root);
};

class MessageDialog : public Dialog {
public:
    MessageDialog(const std::string& text, const std::string& title, bool yesNo);
    static void SetStaticTexts(const std::string& ok, const std::string& yes, const std::string& no);
    void ShowModal(BaseContainer* root, std::function<void(bool)> onFinish);
    static std::string labelOK, labelYes, labelNo;
};

class OptionDialog : public Dialog {
public:
    OptionDialog(const std::string& text, const std::string& title, const std::string& option1,
                 const std::string& option2, const std::string& option3, const std::string& option4);
    void ShowModal(BaseContainer* root, std::function<void(bool)> onFinish);
    // The position (0 to 3) of the pressed option, -1 before one was pressed.
    int GetChoice() const { return choice; }
    int32_t choice = -1;
};
