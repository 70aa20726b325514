// The loading screen: a centred background picture and a status picture
// that grows (or is uncovered) with the loading progress, with music.
#pragma once

#include <memory>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "data/sprite.h"
#include "player/control/paintControl.h"

class TBrnObjRef;
class TPictureIO;
class TSoundInterface;

struct SLoadingScreen {
    TSprite background;
    TSprite status;
    bool statusGrows = true;
    wxFileName music;
    wxPoint statusPosition{0, 0};
    wxSize screen{0, 0};
};

// Fills the record from a loading object; an empty handle gives an empty
// record whose status grows.
void FillLoadingScreen(SLoadingScreen& record, const TBrnObjRef& loading);

class TLoadingControl : public TPaintControl {
public:
    TLoadingControl();
    ~TLoadingControl() override;

    // Loads both pictures, places them and starts the music (when sound is given).
    void Init(SLoadingScreen& record, TSoundInterface* sound);
    // Places the pictures of the given sizes (a missing picture is 0 x 0).
    void Place(const SLoadingScreen& record, const wxSize& background, const wxSize& status);
    void UpdateStatus(int done, int total);
    void Draw() override;
    void EndLoading(TSoundInterface* sound);

    const wxRect& GetVisiblePart() const { return m_visiblePart; }
    const wxPoint& GetStatusPos() const { return m_statusPos; }
    const wxPoint& GetBackgroundPos() const { return m_backgroundPos; }

private:
    wxRect m_statusArea{0, 0, 0, 0};
    wxRect m_visiblePart{0, 0, 0, 0};
    wxPoint m_statusOrigin{0, 0};
    bool m_statusGrows = false;
    std::unique_ptr<TPictureIO> m_status;
    std::unique_ptr<TPictureIO> m_background;
    wxFileName m_music;
    wxPoint m_statusPos{0, 0};
    wxPoint m_backgroundPos{0, 0};
};
