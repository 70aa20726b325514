/*
 * Prepares, places and paints a loading screen. FillLoadingScreen copies the sprites, flags and
 * music of a loading object into a record; Init loads the pictures from that record, starts the
 * music and passes the picture sizes to Place, which sets the positions. UpdateStatus turns
 * progress into a visible part of the status picture and Draw paints that part, so Init or Place
 * has to come before UpdateStatus. EndLoading stops the music that Init started.
 */
#include "player/control/loadingControl.h"

#include <cmath>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/font.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"

void FillLoadingScreen(SLoadingScreen& record, const TBrnObjRef& loading) {
    // This also resets record.screen to 0 x 0, and nothing below sets it: the screen size has to
    // be filled in after this call and before Place centres by it.
    record = SLoadingScreen();
    if (loading.IsEmpty())
        return;
    record.status = loading.GetSprite(TTLoading::LoadingStatusSprite);
    record.statusPosition = record.status.GetPosition();
    record.background = loading.GetSprite(TTLoading::LoadingSprite);
    // The object's flag says "cover" while the record's says "grows", hence the negation.
    record.statusGrows = !loading.GetBool(TTLoading::LoadingStatusCover);
    record.music = loading.GetPath(TTLoading::LoadingMusic);
}

TLoadingControl::TLoadingControl() = default;
TLoadingControl::~TLoadingControl() = default;

namespace {

// A picture of the record, or null (logged) when it names none or fails.
std::unique_ptr<TPictureIO> loadPicture(const TSprite& sprite, const char* what) {
    if (sprite.GetPath().GetFullPath().empty())
        return nullptr;
    auto picture = std::make_unique<TPictureIO>(sprite, false);
    if (!picture->LoadPicture(sprite.GetPath(), TPictureIO::eLoadCached)) {
        BRN_LOG(wxLOG_Error, L"The loading screen's %s picture %s could not be loaded.", wxString(what),
                sprite.GetPath().GetFullPath());
        return nullptr;
    }
    return picture;
}

wxSize sizeOf(const TPictureIO* picture) {
    return picture ? wxSize(picture->GetWidth(), picture->GetHeight()) : wxSize(0, 0);
}

}  // namespace

void TLoadingControl::Init(SLoadingScreen& record, TSoundInterface* sound) {
    m_background = loadPicture(record.background, "background");
    if (sound) {
        // The path is kept only when sound is given, since EndLoading uses it to decide whether
        // there is music to stop.
        m_music = record.music;
        if (!m_music.GetFullPath().empty())
            sound->Play(m_music, TBrnObjRef(), 100, 0, true, eSoundMusic, 0, 0);
    }
    m_status = loadPicture(record.status, "status");
    Place(record, sizeOf(m_background.get()), sizeOf(m_status.get()));
}

// On a screen 800 wide, a background 641 wide gives x = 159 >> 1 = 79; one 1001 wide gives -201 >>
// 1 = -101, where a division would give -100.
void TLoadingControl::Place(const SLoadingScreen& record, const wxSize& background, const wxSize& status) {
    // Arithmetic shifts: odd differences round down, a larger picture gets a
    // negative offset.
    const int x = (record.screen.width - background.width) >> 1;
    const int y = (record.screen.height - background.height) >> 1;
    m_backgroundPos = wxPoint(x, y);
    if (m_background)
        m_background->SetPosition(m_backgroundPos);
    m_statusGrows = record.statusGrows;
    m_statusArea = wxRect(record.statusPosition.x, record.statusPosition.y, status.width, status.height);
    // The record's status position counts from the background's top left corner, so the centring
    // offset is added.
    m_statusOrigin = wxPoint(record.statusPosition.x + x, record.statusPosition.y + y);
    m_statusPos = m_statusOrigin;
    if (m_status)
        m_status->SetPosition(m_statusPos);
    // A growing status starts with nothing visible, the other kind with its full width.
    m_visiblePart = wxRect(0, 0, m_statusGrows ? 0 : status.width, status.height);
}

// With a status 200 wide and a total of 50, the scale is 4. At done = 10 a growing status shows 40
// pixels; the other kind moves 40 to the right and keeps 160, so its right edge stays in place.
void TLoadingControl::UpdateStatus(int done, int total) {
    const float scale = static_cast<float>(m_statusArea.width) / static_cast<float>(total);
    // Without a total there is no progress to show.
    if (total <= 0 || !std::isfinite(scale)) {
        m_visiblePart.width = 0;
        return;
    }
    // Converting a float outside the range of int is undefined in C++, so such values become 0;
    // the limit of 2.0e9 lies just under the largest int.
    auto truncated = [](float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<int>(v) : 0; };
    if (m_statusGrows) {
        m_visiblePart.width = truncated(static_cast<float>(done) * scale);
    } else {
        m_statusPos = wxPoint(truncated(static_cast<float>(done) * scale + static_cast<float>(m_statusOrigin.x)),
                              m_statusOrigin.y);
        if (m_status)
            m_status->SetPosition(m_statusPos);
        m_visiblePart.width = truncated(static_cast<float>(total - done) * scale);
    }
}

void TLoadingControl::Draw() {
    if (m_background) {
        TMatrix3 identity;
        identity.Identity();
        m_background->Draw(identity, 1.0f, 0xFFFFFFFFu, 1.0f, nullptr);
    }
    // The width is 0 before any progress of a growing status and turns negative for the other kind
    // once done passes total; neither is drawn.
    if (m_status && m_visiblePart.width > 0)
        m_status->DrawWithSrcRect(m_visiblePart, 1.0f, 0xFFFFFFFFu);
}

void TLoadingControl::EndLoading(TSoundInterface* sound) {
    if (sound && !m_music.GetFullPath().empty())
        sound->Stop(m_music);
}
