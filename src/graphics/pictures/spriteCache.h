// Keeps GPU sprites alive by name after their pictures are gone, and trims
// the ones only it still holds once they take more memory than its limit.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "base/wxstring.h"

class TSpriteHandle;

// Names compared without regard to case.
struct cmpPathStr {
    bool operator()(const wxString& a, const wxString& b) const;
};

class TSpriteCache {
public:
    TSpriteCache() = default;
    ~TSpriteCache();
    TSpriteCache(const TSpriteCache&) = delete;
    TSpriteCache& operator=(const TSpriteCache&) = delete;

    void SetCacheSize(int megabytes);
    int GetSpriteCount() const { return int(m_entries.size()); }
    // Exactly this name, case included; takes no reference.
    TSpriteHandle* GetSprite(const wxString& name) const;
    void AddToCache(const wxString& name, TSpriteHandle* sprite);
    bool RemoveFromCache(const wxString& name);
    bool UpdateCache();
    uint32_t GetUsedSize() const;
    uint32_t GetUnusedSize() const;
    void PrintCacheContents(std::vector<wxString>& lines) const;
    // At shutdown: deletes what only the cache holds and lets go of the rest,
    // which the pictures still holding it delete.
    void Clear();

    int64_t GetSizeLimit() const { return m_limit; }
    int64_t GetSizeTarget() const { return m_target; }
    int64_t GetTotalSize() const { return m_totalSize; }
    bool IsCleared() const { return m_cleared; }

private:
    using Map = std::map<wxString, TSpriteHandle*, cmpPathStr>;
    void erase(Map::iterator it);

    Map m_entries;
    std::deque<Map::iterator> m_order;  // newest first
    int64_t m_totalSize = 0;
    int64_t m_limit = 41943040;
    int64_t m_target = 31457280;
    bool m_cleared = false;
};
