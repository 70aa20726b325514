/*
 * Holds one reference to each cached sprite, so a reference count of 1 means that nobody else uses
 * it. The map finds sprites by name and m_order keeps map iterators with the newest in front; both
 * must be changed together. UpdateCache starts evicting when the unused sprites exceed m_limit and
 * stops at or below m_target, and the gap between the two keeps it from evicting again for each
 * small addition.
 */
#include "graphics/pictures/spriteCache.h"

#include <algorithm>
#include <cwctype>

#include "base/wxlog.h"
#include "graphics/pictures/pictureHost.h"
#include "graphics/texture.h"

// At a common end the names are equal and neither is less. A name that is the beginning of another
// sorts first, since its closing zero is the smallest value: "ab" comes before "ABC".
bool cmpPathStr::operator()(const wxString& a, const wxString& b) const {
    const wchar_t* p = a.c_str();
    const wchar_t* q = b.c_str();
    for (;; ++p, ++q) {
        const wint_t x = std::towlower(wint_t(*p)), y = std::towlower(wint_t(*q));
        if (x != y)
            return x < y;
        if (!*p)
            return false;
    }
}

TSpriteCache::~TSpriteCache() { Clear(); }

void TSpriteCache::SetCacheSize(int megabytes) {
    if (megabytes < 20) {
        wxLog::log(wxLOG_Warning, L"Invalid cache size. Cache size set to minimum size of 20 MB.");
        megabytes = 20;
    } else if (megabytes > 500) {
        wxLog::log(wxLOG_Warning, L"Invalid cache size. Cache size set to maximum size of 500 MB.");
        megabytes = 500;
    }
    // For 100 megabytes the limit is 100 MB and the target 90 MB.
    m_limit = int64_t(megabytes) * 1048576;
    m_target = int64_t(std::max(10, int(megabytes * 0.9))) * 1048576;
}

TSpriteHandle* TSpriteCache::GetSprite(const wxString& name) const {
    // The map's find ignores case, so the stored key is compared once more to insist on the exact
    // spelling.
    auto it = m_entries.find(name);
    if (it == m_entries.end() || it->first != name)
        return nullptr;
    return it->second;
}

void TSpriteCache::AddToCache(const wxString& name, TSpriteHandle* sprite) {
    if (!sprite || m_entries.count(name))
        return;  // also a name differing only in case
    sprite->AddRef();
    auto it = m_entries.emplace(name, sprite).first;
    m_order.push_front(it);
    m_totalSize += sprite->GetMemorySize();
}

void TSpriteCache::erase(Map::iterator it) {
    // The order entry goes first, because it is an iterator into the map and would dangle once the
    // map entry is erased.
    m_order.erase(std::find(m_order.begin(), m_order.end(), it));
    m_entries.erase(it);
}

bool TSpriteCache::RemoveFromCache(const wxString& name) {
    // Unlike GetSprite, this also matches a name that differs in case.
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return false;
    TSpriteHandle* sprite = it->second;
    if (sprite) {
        m_totalSize -= sprite->GetMemorySize();
        sprite->Release();
        if (sprite->GetRefCount() <= 0)
            GetPictureHost().DeleteSprite(sprite);
    }
    erase(it);
    return true;
}

uint32_t TSpriteCache::GetUnusedSize() const {
    int64_t sum = 0;
    for (const auto& e : m_entries)
        if (e.second && e.second->GetRefCount() == 1)
            sum += e.second->GetMemorySize();
    return uint32_t(sum);
}

uint32_t TSpriteCache::GetUsedSize() const {
    int64_t sum = 0;
    for (const auto& e : m_entries)
        if (e.second && e.second->GetRefCount() > 1)
            sum += e.second->GetMemorySize();
    return uint32_t(sum);
}

bool TSpriteCache::UpdateCache() {
    int64_t unused = 0;
    for (const auto& e : m_entries)
        if (e.second && e.second->GetRefCount() == 1)
            unused += e.second->GetMemorySize();
    // With the default limit of 40 MB and target of 30 MB, 35 MB of unused sprites stay, while 45
    // MB are trimmed until 30 MB or less remain.
    if (m_limit >= unused || m_entries.empty())
        return false;
    // From the oldest towards the newest, which is never evicted.
    size_t fromBack = 0;
    // fromBack counts the sprites in use that were passed over at the old end. After an eviction
    // it stays the same, because the next newer entry has moved to that distance from the back.
    // With 4 entries and one passed over, index is 4 - 1 - 1 = 2; index 0 is never reached.
    while (m_target < unused && fromBack + 1 < m_order.size()) {
        const size_t index = m_order.size() - 1 - fromBack;
        Map::iterator it = m_order[index];
        TSpriteHandle* sprite = it->second;
        if (!sprite) {
            wxLog::log(wxLOG_Warning, L"Cache contains empty entry!");
            m_order.erase(m_order.begin() + long(index));
            m_entries.erase(it);
            continue;
        }
        if (sprite->GetRefCount() > 1) {
            ++fromBack;
            continue;
        }
        const int size = sprite->GetMemorySize();
        m_totalSize -= size;
        unused -= size;
        m_order.erase(m_order.begin() + long(index));
        m_entries.erase(it);
        GetPictureHost().DeleteSprite(sprite);
    }
    return true;
}

void TSpriteCache::PrintCacheContents(std::vector<wxString>& lines) const {
    const int64_t unused = GetUnusedSize();
    lines.push_back(wxString::Format(L"Total number of sprites in cache: %d", int(m_entries.size())));
    lines.push_back(wxString());
    lines.push_back(wxString(L"Sprites which are not used anymore but still in cache:"));
    lines.push_back(wxString::Format(L"Used: %lld KB, Free: %lld KB", (long long)(unused / 1024),
                                     (long long)((m_limit - unused) / 1024)));
    for (const auto& it : m_order)
        if (it->second && it->second->GetRefCount() == 1)
            lines.push_back(wxString::Format(L"%s (%d KB)", it->first, it->second->GetMemorySize() / 1024));
    lines.push_back(wxString());
    lines.push_back(wxString(L"Sprites which are currently used:"));
    long long used = 0;
    // Sizes are cut to whole KB per sprite before adding, so the total equals the sum of the lines
    // listed below it.
    for (const auto& e : m_entries)
        if (e.second && e.second->GetRefCount() > 1)
            used += e.second->GetMemorySize() / 1024;
    lines.push_back(wxString::Format(L"Used: %lld KB", used));
    for (const auto& it : m_order)
        if (it->second && it->second->GetRefCount() > 1)
            lines.push_back(wxString::Format(L"%s (%d KB)", it->first, it->second->GetMemorySize() / 1024));
}

void TSpriteCache::Clear() {
    m_cleared = true;
    bool held = false;
    for (auto& e : m_entries) {
        TSpriteHandle* sprite = e.second;
        if (!sprite)
            continue;
        sprite->Release();
        // A picture still holding the sprite deletes it when it lets go.
        if (sprite->GetRefCount() <= 0)
            GetPictureHost().DeleteSprite(sprite);
        else
            held = true;
    }
    // Atlas space is free for reuse only when no sprite is left in it.
    if (!m_entries.empty() && !held)
        GetPictureHost().ClearTextures();
    m_entries.clear();
    m_order.clear();
    m_totalSize = 0;
}
