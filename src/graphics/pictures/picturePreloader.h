// Background loading of pictures: worker threads read headers and pixels
// ahead of need in priority order; the main thread creates the sprites.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <vector>

#include "base/wxthread.h"

class TPictureIO;
class TPreloadedPicManager;
struct TPictureMemBlock;

class TPicturePreloader : public wxThread {
public:
    TPicturePreloader(TPreloadedPicManager* manager, long blockSize, int threadIndex);
    ~TPicturePreloader() override;

    void Entry() override;
    void StopPreloading();
    void NotifyPictureReleased(TPictureIO* picture);

private:
    bool resultsEmpty();

    int m_threadIndex;
    TPreloadedPicManager* m_manager;
    TPictureMemBlock* m_block;
    wxCriticalSection m_resultLock;
    std::list<TPictureIO*> m_results;
    std::atomic<bool> m_stop{false};
};

class TPreloadedPicManager {
public:
    TPreloadedPicManager();
    ~TPreloadedPicManager();
    TPreloadedPicManager(const TPreloadedPicManager&) = delete;
    TPreloadedPicManager& operator=(const TPreloadedPicManager&) = delete;

    void InitPicPreloaders(int count, long blockSize);
    bool HasThreads() const { return !m_threads.empty(); }
    size_t ThreadCount() const { return m_threads.size(); }
    void PreloadPicture(TPictureIO* picture);
    void PreloadPictures(const std::vector<TPictureIO*>& pictures);
    void SetHighestPriority(TPictureIO* picture);
    bool TryDequeue(TPictureIO* picture);
    void StopPreloading(TPictureIO* picture);
    void StopPreloading(std::vector<TPictureIO*>& pictures);
    std::deque<TPictureIO*> GetPreloadedPictures();
    void ReleasePicture(TPictureIO* picture);
    void Pause() { m_paused.store(true, std::memory_order_release); }
    // Wakes the workers once for every request that waited while paused.
    void Continue();

    // Worker side.
    TPictureIO* GetPictureToPreload();
    void PicturePreloaded(TPictureIO* picture);
    void WaitPicReady();

    size_t QueuedCount();

private:
    bool inCache(TPictureIO* picture);
    // Queues the picture unless a preloader already has it, with that
    // priority (under the queue's lock, where the workers read it).
    static constexpr int kKeepPriority = -3;
    bool enqueue(TPictureIO* picture, int priority);

    std::deque<TPictureIO*> m_requests;
    std::deque<TPictureIO*> m_done;
    std::deque<TPictureIO*> m_abandoned;
    wxCriticalSection m_requestLock;
    wxCriticalSection m_doneLock;
    std::vector<TPicturePreloader*> m_threads;
    std::atomic<bool> m_paused{true};
    wxSemaphore m_wakeUp;
};
