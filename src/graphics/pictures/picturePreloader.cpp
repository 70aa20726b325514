/*
 * Loads pictures on worker threads ahead of their use. A request waits in the manager's queue
 * until a TPicturePreloader, woken by a post on m_wakeUp, takes the most urgent one, reads it with
 * its own memory block and puts it on the done list, which GetPreloadedPictures empties for the
 * caller. A worker restarts its block only when its finished pictures have been given back, so
 * taken pictures must go through ReleasePicture. The picture's status tells its stage;
 * m_requestLock guards the queue, m_doneLock the done list and each worker's m_resultLock the
 * pictures that still occupy its block.
 */
#include "graphics/pictures/picturePreloader.h"

#include <algorithm>

#include "base/clock.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/pictureHost.h"
#include "graphics/pictures/spriteCache.h"

// The worker owns the block for its whole life, so pixels in it are valid only while the worker
// exists.
TPicturePreloader::TPicturePreloader(TPreloadedPicManager* manager, long blockSize, int threadIndex)
    : m_threadIndex(threadIndex), m_manager(manager), m_block(new TPictureMemBlock(blockSize)) {}

TPicturePreloader::~TPicturePreloader() { delete m_block; }

// Only asks the thread to end. A thread asleep in WaitPicReady notices the flag after a wake-up,
// which the manager's destructor posts next.
void TPicturePreloader::StopPreloading() {
    m_stop.store(true, std::memory_order_release);
    wxCriticalSectionLocker lock(m_resultLock);
    m_results.clear();
}

// Removing the last entry lets Entry reuse the block. A picture that is not listed is ignored, so
// a repeated call does nothing.
void TPicturePreloader::NotifyPictureReleased(TPictureIO* picture) {
    wxCriticalSectionLocker lock(m_resultLock);
    auto it = std::find(m_results.begin(), m_results.end(), picture);
    if (it != m_results.end())
        m_results.erase(it);
}

bool TPicturePreloader::resultsEmpty() {
    wxCriticalSectionLocker lock(m_resultLock);
    return m_results.empty();
}

void TPicturePreloader::Entry() {
    while (!m_stop.load(std::memory_order_acquire)) {
        m_manager->WaitPicReady();
        // The wake-up may be the one posted for shutdown.
        if (m_stop.load(std::memory_order_acquire))
            break;
        TPictureIO* picture = m_manager->GetPictureToPreload();
        // Wake-ups can outnumber requests: TryDequeue removes a request but not its wake-up, and
        // SetHighestPriority posts an extra one. The manager also returns null while paused.
        if (!picture) {
            wxMilliSleep(2);
            continue;
        }
        picture->SetMemoryBlock(m_block);
        picture->SetPreloader(this);
        const wxSize size = picture->PreparePreloaderLoad();
        // The picture is listed as using the block before it is published as loaded, with the lock
        // held over both steps. A release therefore cannot run before the entry exists, which
        // would leave it behind and hold up the block.
        auto handOn = [&] {
            wxCriticalSectionLocker lock(m_resultLock);
            m_results.push_back(picture);
            m_manager->PicturePreloaded(picture);
        };
        // A negative size skips the read and takes no room in the block, but the picture still
        // reaches the done list, so the requester gets it back.
        if (size.width < 0 || size.height < 0) {
            handOn();
            continue;
        }
        // Four bytes per pixel, computed in 64 bits: 30000 x 30000 needs 3.6 billion bytes, more
        // than a 32-bit int holds.
        const int64_t needed = int64_t(size.width) * size.height * 4;
        bool cancelled = false;
        // Pictures are stacked one behind the other. With 4 MiB left, a 1920 x 1080 picture, which
        // needs 8294400 bytes, has to wait for a restart.
        if (m_block->capacity - m_block->offset < needed) {
            // The block is reused from its start once every picture in it was released.
            while (!resultsEmpty() && !m_stop.load(std::memory_order_acquire)) {
                if (picture->IsCancelled()) {
                    cancelled = true;
                    break;
                }
                wxMilliSleep(2);
            }
            // Checked again because a cancel or stop may arrive as the last picture is released.
            // The status is set after the cleanup, since a thread polling in StopPreloading goes
            // on as soon as it is no longer eLoading.
            if (cancelled || picture->IsCancelled() || m_stop.load(std::memory_order_acquire)) {
                picture->CleanupPreloader();
                picture->SetPreloadingStatus(TPictureIO::eReleased);
                continue;
            }
            m_block->offset = 0;
        }
        if (g_graphicsDiagnostics.beginArea)
            g_graphicsDiagnostics.beginArea(1, std::string(picture->GetPath().GetFullPath().mb_str()), m_threadIndex);
        picture->FinishPreloaderRead(m_threadIndex);
        if (g_graphicsDiagnostics.endArea)
            g_graphicsDiagnostics.endArea(1, m_threadIndex);
        // The limit keeps the free space computed above from going negative when a picture needs
        // more than was left.
        m_block->offset = std::min(m_block->capacity, m_block->offset + needed);
        handOn();
    }
}

TPreloadedPicManager::TPreloadedPicManager() = default;

// The stop flags are set before the first wake-up, so a woken thread leaves instead of waiting
// again, and one post per thread is enough.
TPreloadedPicManager::~TPreloadedPicManager() {
    for (TPicturePreloader* t : m_threads)
        t->StopPreloading();
    for (size_t i = 0; i < m_threads.size(); ++i)
        m_wakeUp.Post();
    for (TPicturePreloader* t : m_threads) {
        t->Wait();
        delete t;
    }
    m_threads.clear();
    // Deleted only now, because until the threads have ended one of them could still be loading
    // such a picture.
    for (TPictureIO* p : m_abandoned)
        delete p;
}

void TPreloadedPicManager::InitPicPreloaders(int count, long blockSize) {
    for (int i = 0; i < count; ++i) {
        // Indexes count down: three threads get 2, 1 and 0.
        auto* t = new TPicturePreloader(this, blockSize, count - 1 - i);
        // A thread that does not start is dropped, so m_threads may hold fewer than count.
        if (!t->Run()) {
            delete t;
            continue;
        }
        m_threads.push_back(t);
    }
}

bool TPreloadedPicManager::inCache(TPictureIO* picture) { return picture->LoadSpriteFromCache(); }

void TPreloadedPicManager::PreloadPicture(TPictureIO* picture) {
    if (!picture || inCache(picture))
        return;
    if (!enqueue(picture, kKeepPriority))
        return;
    m_wakeUp.Post();
}

// Returns true only if the picture was added, and the caller then owes one wake-up. Testing the
// status and adding happen under one lock, so two callers cannot both queue the same picture.
bool TPreloadedPicManager::enqueue(TPictureIO* picture, int priority) {
    wxCriticalSectionLocker lock(m_requestLock);
    // A picture is in one preloader's hands at a time: asked for again while
    // it waits or loads, it is not queued twice.
    const TPictureIO::ePreloadingStatus status = picture->GetPreloadingStatus();
    if (status == TPictureIO::eQueued || status == TPictureIO::eLoading || status == TPictureIO::eLoaded)
        return false;
    if (priority != kKeepPriority)
        picture->SetPreloadPriority(priority);
    picture->SetPreloadingStatus(TPictureIO::eQueued);
    m_requests.push_back(picture);
    return true;
}

void TPreloadedPicManager::PreloadPictures(const std::vector<TPictureIO*>& pictures) {
    for (TPictureIO* picture : pictures) {
        if (!picture || inCache(picture))
            continue;
        // The shared priority 999 lets smaller numbers go first, while the batch itself keeps its
        // order, as ties go to the earlier request.
        if (!enqueue(picture, 999))
            continue;
        m_wakeUp.Post();
    }
}

// Affects only a picture that is still waiting; one already loading or never queued is left as it
// is.
void TPreloadedPicManager::SetHighestPriority(TPictureIO* picture) {
    {
        wxCriticalSectionLocker lock(m_requestLock);
        auto it = std::find(m_requests.begin(), m_requests.end(), picture);
        if (it == m_requests.end())
            return;
        m_requests.erase(it);
        // Together with the place at the front, -2 wins against -1 and against an older -2,
        // because the search replaces the front only for a strictly smaller number.
        picture->SetPreloadPriority(-2);
        m_requests.push_front(picture);
    }
    m_wakeUp.Post();
}

// True means the request was still waiting and no worker will pick it up now; false means it was
// not in the queue.
bool TPreloadedPicManager::TryDequeue(TPictureIO* picture) {
    wxCriticalSectionLocker lock(m_requestLock);
    auto it = std::find(m_requests.begin(), m_requests.end(), picture);
    if (it == m_requests.end())
        return false;
    m_requests.erase(it);
    return true;
}

size_t TPreloadedPicManager::QueuedCount() {
    wxCriticalSectionLocker lock(m_requestLock);
    return m_requests.size();
}

void TPreloadedPicManager::Continue() {
    size_t queued;
    {
        wxCriticalSectionLocker lock(m_requestLock);
        queued = m_requests.size();
    }
    // Cleared before the posts; otherwise a worker could wake, still see the pause and use up its
    // wake-up for nothing.
    m_paused.store(false, std::memory_order_release);
    // Wake-ups consumed while paused are gone; every waiting request gets a new one.
    for (size_t i = 0; i < queued; ++i)
        m_wakeUp.Post();
}

TPictureIO* TPreloadedPicManager::GetPictureToPreload() {
    if (m_paused.load(std::memory_order_acquire))
        return nullptr;
    wxCriticalSectionLocker lock(m_requestLock);
    if (m_requests.empty())
        return nullptr;
    size_t best = 0;
    // A front picture with priority -1 is taken without a search. Otherwise the smallest number
    // wins, the earliest among equals: 999, 5, 5 selects the second. A priority of 9999999 or more
    // never displaces another, so such a picture is taken only from the front.
    if (m_requests.front()->GetPreloadPriority() != -1) {
        for (size_t i = 1; i < m_requests.size(); ++i) {
            const int p = m_requests[i]->GetPreloadPriority();
            if (p < 9999999 && p < m_requests[best]->GetPreloadPriority())
                best = i;
        }
    }
    TPictureIO* picture = m_requests[best];
    m_requests.erase(m_requests.begin() + long(best));
    // Removal and status change share the lock, so its holders never see this step half done.
    picture->SetPreloadingStatus(TPictureIO::eLoading);
    return picture;
}

// Status and list entry change under one lock, which StopPreloading relies on when it looks for a
// loaded picture in m_done.
void TPreloadedPicManager::PicturePreloaded(TPictureIO* picture) {
    wxCriticalSectionLocker lock(m_doneLock);
    picture->SetPreloadingStatus(TPictureIO::eLoaded);
    m_done.push_back(picture);
}

void TPreloadedPicManager::WaitPicReady() { m_wakeUp.Wait(); }

// Does not wait for the workers: it returns what has finished since the last call, which may be
// nothing.
std::deque<TPictureIO*> TPreloadedPicManager::GetPreloadedPictures() {
    std::deque<TPictureIO*> result;
    std::vector<TPictureIO*> aside;
    {
        wxCriticalSectionLocker lock(m_doneLock);
        for (TPictureIO* p : m_done) {
            p->SetPreloadingStatus(TPictureIO::eTaken);
            // Abandoned pictures were taken out of their owner's list while loading, so they are
            // deleted here instead of returned.
            auto it = std::find(m_abandoned.begin(), m_abandoned.end(), p);
            if (it != m_abandoned.end()) {
                m_abandoned.erase(it);
                aside.push_back(p);
            } else {
                p->TakePreloaded();
                result.push_back(p);
            }
        }
        m_done.clear();
    }
    // Done after m_doneLock is released: a worker takes m_resultLock first and m_doneLock second,
    // so notifying it inside the block above could deadlock.
    for (TPictureIO* p : aside) {
        if (TPicturePreloader* t = p->GetPreloader())
            t->NotifyPictureReleased(p);
        p->SetPreloadingStatus(TPictureIO::eReleased);
        delete p;
    }
    return result;
}

// The worker is notified before the pointer to it is cleared. Afterwards it may overwrite the
// block, so the pixels must no longer be used.
void TPreloadedPicManager::ReleasePicture(TPictureIO* picture) {
    if (TPicturePreloader* t = picture->GetPreloader())
        t->NotifyPictureReleased(picture);
    picture->SetPreloader(nullptr);
    picture->SetPreloadingStatus(TPictureIO::eReleased);
}

void TPreloadedPicManager::StopPreloading(TPictureIO* picture) {
    if (m_threads.empty() || !picture)
        return;
    const TPictureIO::ePreloadingStatus status = picture->GetPreloadingStatus();
    if (status == TPictureIO::eNotPreloading || status == TPictureIO::eTaken || status == TPictureIO::eReleased)
        return;
    if (status == TPictureIO::eQueued) {
        wxCriticalSectionLocker lock(m_requestLock);
        auto it = std::find(m_requests.begin(), m_requests.end(), picture);
        if (it != m_requests.end())
            m_requests.erase(it);
        picture->SetPreloadingStatus(TPictureIO::eReleased);
        return;
    }
    // Blocks until the worker lets go, either as eReleased after a cancel or as eLoaded when the
    // read finished anyway.
    while (picture->GetPreloadingStatus() == TPictureIO::eLoading) {
        picture->SetCancel(true);
        wxMilliSleep(5);
    }
    // Reset so that a later preload of this picture is not cancelled at once.
    picture->SetCancel(false);
    bool fromDone = false;
    {
        wxCriticalSectionLocker lock(m_doneLock);
        // Read again under the lock, as GetPreloadedPictures may have taken the picture in the
        // meantime.
        if (picture->GetPreloadingStatus() == TPictureIO::eLoaded) {
            auto it = std::find(m_done.begin(), m_done.end(), picture);
            if (it != m_done.end())
                m_done.erase(it);
            fromDone = true;
        }
    }
    // With eReleased the worker gave up before listing the picture, so there is nothing to take
    // back.
    if (fromDone || picture->GetPreloadingStatus() != TPictureIO::eReleased) {
        if (TPicturePreloader* t = picture->GetPreloader())
            t->NotifyPictureReleased(picture);
        picture->SetPreloader(nullptr);
    }
    picture->SetPreloadingStatus(TPictureIO::eReleased);
}

// Does not wait, unlike the version for one picture: queued pictures are withdrawn and loading
// ones are given up to the manager.
void TPreloadedPicManager::StopPreloading(std::vector<TPictureIO*>& pictures) {
    if (m_threads.empty())
        return;
    {
        wxCriticalSectionLocker lock(m_requestLock);
        bool any = false;
        for (TPictureIO* p : pictures) {
            const auto s = p->GetPreloadingStatus();
            if (s != TPictureIO::eNotPreloading && s != TPictureIO::eTaken && s != TPictureIO::eReleased)
                any = true;
        }
        if (!any)
            return;
        for (TPictureIO* p : pictures)
            if (p->GetPreloadingStatus() == TPictureIO::eQueued) {
                auto it = std::find(m_requests.begin(), m_requests.end(), p);
                if (it != m_requests.end())
                    m_requests.erase(it);
                p->SetPreloadingStatus(TPictureIO::eReleased);
            }
    }
    for (auto it = pictures.begin(); it != pictures.end();) {
        if ((*it)->GetPreloadingStatus() == TPictureIO::eLoading) {
            // From here the manager owns the picture and deletes it, so it leaves the caller's
            // vector, which keeps only pictures the caller may still use.
            m_abandoned.push_back(*it);
            it = pictures.erase(it);
        } else {
            ++it;
        }
    }
}
