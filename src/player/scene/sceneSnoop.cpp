// Snoop highlighting: the fade of the markers and their components.
#include "player/scene/sceneSnoop.h"

#include <cmath>

#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/runtimeServices.h"

namespace {

// The part of a fade done so far, for reversing it from where it stands.
double fadeFraction(int elapsed, int duration) { return static_cast<double>(elapsed) / static_cast<double>(duration); }

}  // namespace

// Touches only the fade; markers already in the hub stay.
void TSceneSnoop::Reset() {
    snoopState = eHidden;
    snoopFadeDuration = snoopElapsed = 0;
    snoopAlpha = snoopStartAlpha = snoopTargetAlpha = 0;
}

void TSceneSnoop::ShowSnoopAnimations(bool show, int ms, const std::vector<Element>& elements) {
    if (show) {
        // Asking again while the markers fade in or are shown neither restarts the fade nor looks
        // for new elements.
        if (snoopState != eHidden && snoopState != eFadingOut)
            return;
        snoopStartAlpha = 0.0f;
        snoopTargetAlpha = 1.0f;
        // A full 400 ms fade out reversed after 100 ms gives f = 0.25: the new fade starts at
        // alpha 0.75 and, with ms 400, takes 100 ms for the missing quarter. Elapsed below
        // duration also means the duration isn't zero, so the division holds.
        if (snoopState == eFadingOut && snoopElapsed < snoopFadeDuration) {
            const double f = fadeFraction(snoopElapsed, snoopFadeDuration);
            snoopStartAlpha = static_cast<float>(1.0 - f);
            snoopFadeDuration = static_cast<int>(std::trunc(ms * f));
        } else {
            snoopFadeDuration = ms;
        }
        snoopState = eFadingIn;
        snoopElapsed = 0;
        EEntityHub* hub = EE();
        for (int pass = 0; pass < 2; ++pass)  // objects first, then characters
            for (const Element& e : elements) {
                if (e.character != (pass == 1) || e.entity < 0 || !hub->IsAlive(static_cast<uint32_t>(e.entity)))
                    continue;
                const uint32_t id = static_cast<uint32_t>(e.entity);
                const TBrnObjRef animation = e.object.GetLink(e.character ? int{TTCharacter::CharacterSnoopAnimation}
                                                                          : int{TTObject::ObjectSnoopAnimation});
                // Characters keep their marker after a fade out, and a fade out reversed midway
                // has removed none yet; those go on with the animation they have.
                if (animation.IsEmpty() || hub->Has<RSnoop>(id))
                    continue;
                TGAnimation* running = Runtime().animations->StartAnimation(animation, e.entity);
                // Asked again in case starting the animation changed the hub: only a live entity
                // without a marker gets one.
                if (!running || !hub->IsAlive(id) || hub->Has<RSnoop>(id))
                    continue;
                RSnoop snoop;
                snoop.animation = running;
                if (e.character) {
                    const wxPoint offset = e.object.GetPoint(TTCharacter::CharacterSnoopAnimationOffsetPos);
                    // The marker sits at the sprite's centre plus the offset: x 100, width 50 and
                    // offset 5 give 130.
                    snoop.position = wxPoint(e.spriteRect.x + e.spriteRect.width / 2 + offset.x,
                                             e.spriteRect.y + e.spriteRect.height / 2 + offset.y);
                } else {
                    snoop.position = e.object.GetPoint(TTObject::ObjectSnoopAnimationPos);
                }
                hub->FAdd<RSnoop>(id, snoop);
            }
        return;
    }
    if (snoopState != eFadingIn && snoopState != eShown)
        return;
    snoopStartAlpha = 1.0f;
    snoopTargetAlpha = 0.0f;
    // The mirror case: a full 400 ms fade in reversed after 100 ms starts at 0.25 and, with ms
    // 400, takes 100 ms down to 0.
    if (snoopState == eFadingIn && snoopElapsed < snoopFadeDuration) {
        const double f = fadeFraction(snoopElapsed, snoopFadeDuration);
        snoopStartAlpha = static_cast<float>(f);
        snoopFadeDuration = static_cast<int>(std::trunc(ms * f));
    } else {
        snoopFadeDuration = ms;
    }
    snoopState = eFadingOut;
    snoopElapsed = 0;
}

void TSceneSnoop::UpdateSnoopAnimAlpha(int ms, const std::vector<Element>& elements) {
    EEntityHub* hub = EE();
    if (snoopAlpha != snoopTargetAlpha) {
        snoopElapsed += ms;
        // Once the duration is reached, or if it is 0, alpha takes the target's exact value; the
        // equality tests here depend on that, and the division never sees 0.
        if (snoopFadeDuration != 0 && snoopElapsed < snoopFadeDuration)
            snoopAlpha = snoopStartAlpha + (snoopTargetAlpha - snoopStartAlpha) * static_cast<float>(snoopElapsed) /
                                               static_cast<float>(snoopFadeDuration);
        else
            snoopAlpha = snoopTargetAlpha;
        // Reaches every marker in the hub, whether or not its element is in the list.
        auto& snoops = hub->assure<RSnoop>();
        for (size_t i = 0; i < snoops.Size(); ++i)
            snoops.At(i).alpha = snoopAlpha;
    }
    // Also passed without any fading: a show and a hide with no update between them leave alpha at
    // 0, so this call goes straight on to hidden.
    if (snoopAlpha != snoopTargetAlpha)
        return;
    if (snoopState == eFadingIn) {
        snoopState = eShown;
    } else if (snoopState == eFadingOut) {
        // Characters keep theirs at alpha 0 for the next show.
        for (const Element& e : elements)
            if (!e.character && e.entity >= 0 && hub->IsAlive(static_cast<uint32_t>(e.entity)) &&
                hub->Has<RSnoop>(static_cast<uint32_t>(e.entity)))
                hub->FRemove<RSnoop>(static_cast<uint32_t>(e.entity));
        snoopState = eHidden;
    }
}
