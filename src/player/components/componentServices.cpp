/*
 * Holds the pointer to the services in use, which starts at the built-in defaults, together with
 * the default trap and picture drawing.
 */
#include "player/components/componentServices.h"

#include "graphics/pictures/picture.h"
#include "player/components/components.h"

// There is no trap at this level: fn runs directly and success is always reported.
bool EComponentServices::CallTrapped(void (*fn)(void*), void* context) {
    fn(context);
    return true;
}

void EComponentServices::PictureDraw(TPictureIO* picture, const TMatrix3& matrix, float alpha, unsigned colour,
                                     float scale, TShader* shader) {
    // A null picture draws nothing.
    if (picture)
        picture->Draw(matrix, alpha, RendererColour(colour), scale, shader);
}

namespace {
EComponentServices defaultServices;
EComponentServices* installed = &defaultServices;
}  // namespace

EComponentServices& ComponentServices() { return *installed; }

void SetComponentServices(EComponentServices* services) { installed = services ? services : &defaultServices; }

EComponentServices& DefaultComponentServices() { return defaultServices; }

// Null when the entity carries no data object.
TBrennacObject* EObj(int entity) {
    TBrennacObject** object = EE()->FGet<TBrennacObject*>(static_cast<uint32_t>(entity));
    return object ? *object : nullptr;
}
