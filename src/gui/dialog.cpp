#include "gui/dialog.h"

#include "gui/controls.h"
#include "gui/guidraw.h"
#include "gui/sizer.h"

std::string MessageDialog::labelOK, MessageDialog::labelYes, MessageDialog::labelNo;

namespace {

// The left or top edge follows the mouse by d while the far edge stays; it
// stops where the size would fall below the least.
void dragNearEdge(float& at, float& size, float d, float least) {
    at += d;
    size -= d;
    if (size < least) {
        at -= least - size;
        size = least;
    }
}

}  // namespace

Dialog::Dialog()
    : Container("dialog"), titleHeight(int32_t(24 * SkinManager::Dpi())), content(new CssContainer("content")) {
    const float d = SkinManager::Dpi();
    position = rect(0, 0, 600 * d, 600 * d);
    AddChild(content);
}

Dialog::~Dialog() {
    titleBar.SetParent(nullptr);
    closeGlyph.SetParent(nullptr);
}

void Dialog::SetTitle(const std::string& t) {
    title = t;
    titleBuffer.count = 0;
}

void Dialog::SetSizer(Sizer* s) { content->SetSizer(s); }

void Dialog::SetPosition(const rect& r) {
    const float d = SkinManager::Dpi();
    position = rect(r.x * d, r.y * d, r.width * d, r.height * d);
}

void Dialog::centre(BaseContainer* root) {
    position.x = root->position.width * 0.5f - position.width * 0.5f;
    position.y = root->position.height * 0.5f - position.height * 0.5f;
}

void Dialog::Show(BaseContainer* root) {
    if (!root)
        return;
    finished = false;
    root->AddOverlay(this);
    centre(root);
}

void Dialog::ShowModal(BaseContainer* root, std::function<void(bool)> cb) {
    if (!root)
        return;
    finished = false;
    onFinish = std::move(cb);
    root->AddModalOverlay(this);
    Resize();
    centre(root);
}

void Dialog::Finish(bool ok) {
    if (finished)
        return;
    finished = true;
    if (onFinish) {
        std::function<void(bool)> cb = onFinish;
        cb(ok);
    }
    if (BaseContainer* b = GetBase()) {
        b->RemoveOverlay(this);
        b->AddToDelete(this);
    }
}

void Dialog::placeContent() {
    content->Component::Resize();
    content->RefreshSize();
    content->position = rect(padding[0], padding[1] + float(titleHeight), position.width - padding[0] - padding[2],
                             position.height - float(titleHeight) - padding[1] - padding[3]);
    content->Resize();
}

void Dialog::Resize() {
    Component::Resize();
    titleBar.SetParent(this);
    closeGlyph.SetParent(this);
    titleBar.RefreshStyle();
    closeGlyph.RefreshStyle();
    if (titleBar.props.height > 0)
        titleHeight = titleBar.props.height;
    if (!content->GetSizer())
        return;
    placeContent();
    if (autoHeight) {
        content->RefreshSize();
        content->Resize();
        content->RefreshSize();
        position.height = float(int(float(titleHeight) + content->maxSize.height + padding[3] + padding[1]));
        placeContent();
    }
}

rect Dialog::closeRect() { return closeGlyph.props.GetRect(rect(0, 0, position.width, position.height)); }

void Dialog::Render() {
    if (autoHeight)
        Resize();
    const float W = position.width, H = position.height;
    DoFill(rect(roffsetx, roffsety, W, H), true, false, false, false);
    titleBar.DoFill(rect(roffsetx + padding[0], roffsety + padding[1], W - padding[0] - padding[2], float(titleHeight)),
                    true, false, false, false);
    if (TFreetypeFont* f = titleBar.font) {
        SearchParent(&titleBar, f, 0);
        f->prevTextColor = f->textColor;
        f->textColor = int(titleBar.GetTextColor());
        f->RenderString(roffsetx + 10 + padding[0] + titleBar.padding[0],
                        roffsety + 5 + padding[1] + titleBar.padding[1], title, 1, &titleBuffer, true, nullptr, nullptr,
                        0);
    }
    if (closeable)
        closeGlyph.DoFill(rect(roffsetx, roffsety, W, H), true, closeRect().Inside(lastMouse), false, false);
    Container::Render();
}

void Dialog::DebugDraw() {
    guiPainter().Box(wxRect(int(position.x), int(position.y), int(position.width), int(position.height)), 0, 0.9f);
    for (Component* c : children)
        c->DebugDraw();
}

bool Dialog::ProcessEvent(Event* e) {
    const float x = float(e->x), y = float(e->y);
    const float ml = margin[0], mt = margin[1], mr = margin[2], mb = margin[3];
    const float W = position.width, H = position.height;
    switch (e->type) {
    case evKeyUp:
        if (e->keyCode == keyEscape && closeable) {
            Finish(false);
            return true;
        }
        return Container::ProcessEvent(e);
    case evLeftDown: {
        if (!autoHeight) {
            int mode = 0;
            if (x - ml < 4)
                mode = 1;
            else if (x > W - mr - 4)
                mode = 2;
            else if (y - mt < 4)
                mode = 3;
            else if (y > H - mb - 4)
                mode = 4;
            if (mode) {
                dragMode = mode;
                CaptureMouse();
                return true;
            }
        }
        if (closeable && closeRect().Inside(lastMouse)) {
            dragMode = 0;
            return true;
        }
        if (y < float(titleHeight) + padding[1]) {
            CaptureMouse();
            dragMode = 5;
            dragStart = point(x, y);
            return true;
        }
        return Container::ProcessEvent(e);
    }
    case evLeave: SetCursor(cursorArrow); return Container::ProcessEvent(e);
    case evMotion: {
        lastMouse = point(x, y);
        if (dragMode > 0) {
            rect& p = position;
            switch (dragMode) {
            case 1: dragNearEdge(p.x, p.width, x - ml, 100); break;
            case 2: p.width = x + mr; break;
            case 3: dragNearEdge(p.y, p.height, y - mt, 300); break;
            case 4: p.height = y + mb; break;
            case 5:
                p.x += x - dragStart.x;
                p.y += y - dragStart.y;
                break;
            default: break;
            }
            if (!autoHeight) {
                p.width = std::max(p.width, 300.0f);
                p.height = std::max(p.height, 300.0f);
            }
            Resize();
            return true;
        }
        if (!autoHeight) {
            if (x - ml < 4 || x > W - mr - 4)
                SetCursor(cursorSizeWE);
            else if (y - mt < 4 || y > H - mb - 4)
                SetCursor(cursorSizeNS);
            else
                SetCursor(cursorArrow);
        }
        return Container::ProcessEvent(e);
    }
    case evLeftUp:
        if (dragMode == 0 && closeable && closeRect().Inside(lastMouse)) {
            Finish(false);
            return true;
        }
        if (dragMode > 0) {
            dragMode = 0;
            FreeMouse();
            SetCursor(cursorArrow);
            return true;
        }
        return Container::ProcessEvent(e);
    default: return Container::ProcessEvent(e);
    }
}

// ------------------------------------------------------------------ ready-made dialogs

namespace {

// Steps shared by both ready-made dialogs: the wrapped text above a row of buttons.
AlignSizer* textAndRow(Dialog& d, const std::string& text, const std::string& title) {
    const float s = SkinManager::Dpi();
    d.position = rect(0, 0, 600 * s, 600 * s);
    d.SetAutoHeight();
    d.SetTitle(title);
    auto* column = new AlignSizer(1);
    d.SetSizer(column);
    auto* label = new Label(text);
    label->SetWrap();
    column->Add(label, -1, alignNormal);
    auto* row = new AlignSizer(0);
    column->Add(row, -1, alignNormal);
    return row;
}

void addButton(AlignSizer* row, const std::string& caption, std::function<void()> onClick) {
    auto* b = new Button(caption);
    row->Add(b, -1, alignNormal);
    b->clickCallbacks += std::move(onClick);
}

void placeFor(Dialog& d, BaseContainer* root, float w, float h) {
    if (!root)
        return;
    const float s = SkinManager::Dpi();
    d.position = rect(root->position.width * 0.5f - 200, root->position.height * 0.5f - 100, w * s, h * s);
}

}  // namespace

void MessageDialog::SetStaticTexts(const std::string& ok, const std::string& yes, const std::string& no) {
    labelOK = ok;
    labelYes = yes;
    labelNo = no;
}

MessageDialog::MessageDialog(const std::string& text, const std::string& t, bool yesNo) {
    SetDomName("messagedialog");
    AlignSizer* row = textAndRow(*this, text, t);
    content->SetDomName("content");
    if (yesNo) {
        addButton(row, labelYes, [this] { Finish(true); });
        addButton(row, labelNo, [this] { Finish(false); });
    } else {
        addButton(row, labelOK, [this] { Finish(true); });
    }
}

void MessageDialog::ShowModal(BaseContainer* root, std::function<void(bool)> cb) {
    placeFor(*this, root, 400, 200);
    Dialog::ShowModal(root, std::move(cb));
}

OptionDialog::OptionDialog(const std::string& text, const std::string& t, const std::string& o1, const std::string& o2,
                           const std::string& o3, const std::string& o4) {
    AlignSizer* row = textAndRow(*this, text, t);
    const std::string* options[] = {&o1, &o2, &o3, &o4};
    for (int i = 0; i < 4; ++i)
        if (!options[i]->empty())
            addButton(row, *options[i], [this, i] {
                choice = i;
                Finish(true);
            });
}

void OptionDialog::ShowModal(BaseContainer* root, std::function<void(bool)> cb) {
    placeFor(*this, root, 600, 600);
    Dialog::ShowModal(root, std::move(cb));
}
