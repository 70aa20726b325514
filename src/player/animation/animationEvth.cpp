/*
 * Lets writes into the ActiveAnimation object steer the running animation: between the
 * constructor's registration and the destructor's unregistration, OnEvent corrects a written frame
 * range or starts the animation when its active field is set.
 */
#include "player/animation/animationEvth.h"

#include "base/wxlog.h"
#include "data/schema/animation.h"
#include "player/action/actionGame.h"

THAnimation::THAnimation(const TBrnObjRef& active, const TBrnObjRef& data)
    : THAnimation(active, data, AnimationSourceOf(data)) {}

THAnimation::THAnimation(const TBrnObjRef& active, const TBrnObjRef& data, TAnimationSource source)
    : TGAnimation(active, data, source) {
    RegisterEventHandler(this, false);
}

THAnimation::~THAnimation() { UnRegisterEventHandler(this); }

void THAnimation::OnEvent(int field, TBrennacObject*) {
    if (field == TSAnimation::AnimationFirstFrame || field == TSAnimation::AnimationLastFrame) {
        // One past the last picture stays possible: a range may end after it.
        const int limit = static_cast<int>(m_pictures.size()) + 1;
        const int v = GetInt(field);
        // With 5 pictures the limit is 6: a written 0 becomes 1, a written 9 becomes 6.
        const int clamped = v < 1 ? 1 : (v > limit ? limit : v);
        if (clamped != v)
            SetValue(field, clamped, eSendNever);
        SetCurrentSprite(false);
        return;
    }
    if (field == AnimationActive && GetBool(AnimationActive)) {
        if ((g_traceFlags & kTraceAnimation) != 0)
            BRN_LOG(wxLOG_Info, L"Activating preloaded animation: \"%s\" (Id: %d)", wxString(GetName().c_str()),
                    m_data.GetId().nr);
        // Start may run a script hook that disposes of this object, so deletion waits until Gone
        // has been asked.
        TAnimationHold hold(this);
        Start(false, 100.0f);
        if (!hold.Gone())
            SetCurrentSprite(false);
    }
}
