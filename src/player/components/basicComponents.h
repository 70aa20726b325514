// What scene elements do with their entities: fades, transforms and shaders
// from their fields, interaction polygons, activity from conditions and
// values and the watching of those; the colour order of character tints; and
// behaviours built from component settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/wxgeometry.h"

class TBrennacObject;
class TBrnObjRef;
class TBList;
class TEventHandlerInterface;
class TShader;

// Shaders compiled by scripts, in creation order (kept by the graphics
// interface); shader-number fields count
// from 1 into it.
extern std::vector<TShader*> shader_list;

// Game control's list of script-condition watchers; the game runtime installs
// its own functions, the defaults keep a plain list.
struct ELuaConditionWatchers {
    void (*registerObject)(TEventHandlerInterface*) = nullptr;
    void (*unregisterObject)(TEventHandlerInterface*) = nullptr;
};
extern ELuaConditionWatchers luaConditionWatchers;

// A character tint keeps red in its low byte (0xBBGGRR); both the colour
// component and the lightmap drawing read it that way.
void CharacterTintToColour(uint32_t tint, float& red, float& green, float& blue);
// The same tint as a draw colour 0xRRGGBB.
uint32_t CharacterTintToDrawColour(uint32_t tint);

namespace BasicEntity {

wxRect GetCurrentSpriteRect(int entity);
// Starts a fade of the entity's RColor alpha to alphaPercent over durationMs,
// or sets it at once for a duration of 0 or less.
void SetDestAlpha(int entity, int alphaPercent, int durationMs);
bool IsActive(TBrnObjRef& element, int conditionField, int negateField, int valueField, int compareField,
              int operatorField);
void UpdateTransforms(TBrnObjRef& element, int entity, int rotationField, int pivotField, int scaleXField,
                      int scaleYField, int offsetField, int shaderField, TShader* defaultShader);
// The element's scale field written: both axes take its value, each write
// notifying as any other.
void SpreadScale(TBrnObjRef& element, int scaleField, int scaleXField, int scaleYField);
void SetPolygon(int entity, TBrnObjRef& element, std::vector<wxPoint>& points);
void RegisterCondVal(TBrnObjRef& element, TEventHandlerInterface* handler, int conditionField, int valueField,
                     TBList& watched);
void UnregisterCondVal(TBrnObjRef& element, TEventHandlerInterface* handler, int valueField, TBList& watched);
void RegisterConditions(TEventHandlerInterface* handler, TBrnObjRef& condition, TBList& watched, TBList& path);
void UnRegisterConditions(TEventHandlerInterface* handler, TBList& watched);

}  // namespace BasicEntity
