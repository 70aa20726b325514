/*
 * Carries events from any thread to the one that runs ProcessPendingEvents. AddPendingEvent clones
 * the event into a queue shared by all handlers; the pump swaps that queue out, delivers each
 * entry and deletes the clone. One critical section guards both the queue and the batch in
 * delivery. Load, save and build progress arrive this way, through callbacks that fill an event
 * and queue it.
 */
#include "gui/gui.h"

#include <memory>

#include "base/wxthread.h"
#include "files/loadprogress.h"

void rect::Include(int px, int py) {
    if (x > px)
        x = float(px);
    if (y > py)
        y = float(py);
    if (px > x + width)
        width = px - x;
    if (py > y + height)
        height = py - y;
}

namespace {

struct Pending {
    Event* event;
    EventHandler* handler;
};

wxCriticalSection& eventSection() {
    // Allocated once and never deleted, like the queue, so a handler destroyed during program exit
    // can still lock it.
    static wxCriticalSection* section = new wxCriticalSection;
    return *section;
}

// The queue, and the batch being delivered (so that a handler dying during
// delivery is struck from it too).
std::vector<Pending>& queue() {
    static std::vector<Pending>* q = new std::vector<Pending>;
    return *q;
}
std::vector<Pending>* delivering = nullptr;

}  // namespace

EventHandler::~EventHandler() {
    wxCriticalSectionLocker lock(eventSection());
    std::vector<Pending>& q = queue();
    for (size_t i = 0; i < q.size();) {
        if (q[i].handler == this) {
            delete q[i].event;
            q.erase(q.begin() + long(i));
        } else {
            ++i;
        }
    }
    // Only the pointer is cleared: erasing would shift the entries ProcessPendingEvents is
    // indexing, and it still deletes the event.
    if (delivering)
        for (Pending& p : *delivering)
            if (p.handler == this)
                p.handler = nullptr;
}

void EventHandler::AddPendingEvent(Event* e) {
    if (!e)
        return;
    wxCriticalSectionLocker lock(eventSection());
    queue().push_back({e->Clone(), this});
}

void EventHandler::ProcessPendingEvents() {
    wxCriticalSectionLocker lock(eventSection());
    // A handler that calls back in here finds delivering set and returns, so batches do not nest.
    if (queue().empty() || delivering)
        return;
    std::vector<Pending> batch;
    batch.swap(queue());
    delivering = &batch;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].handler)
            batch[i].handler->ProcessEvent(batch[i].event);
        delete batch[i].event;
        batch[i].event = nullptr;
    }
    delivering = nullptr;
}

size_t EventHandler::PendingCount() {
    wxCriticalSectionLocker lock(eventSection());
    return queue().size();
}

namespace {

void postLoadSave(EventHandler* handler, const wxString& key, int tableId, bool perTable) {
    if (!handler)
        return;
    LoadSaveProgressEvent e;
    e.messageKey = key;
    e.tableId = tableId;
    e.perTable = perTable;
    handler->AddPendingEvent(&e);
}

}  // namespace

void GuiInit() { SetLoadSaveProgressPoster(&postLoadSave); }

std::function<void(int)> MakeBuildProgress(EventHandler* handler) {
    if (!handler)
        return {};
    // The handler is captured as a bare pointer, so it must outlive the callback.
    return [handler](int entry) {
        BuildProgressEvent e;
        e.entryIndex = entry;
        handler->AddPendingEvent(&e);
    };
}
