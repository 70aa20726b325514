// The natives behind the typed-script methods "AttachBehaviour" and
// "RemoveBehaviour" of the classes Game, Scene, Object, Character, Button and
// Interface, each given the game object of the script object and the
// behaviour, and behind the entity id of script game objects. A request that
// finds no running engine object does nothing.
#pragma once

#include "data/brnobjref.h"

void AttachGameBehaviour(const TBrnObjRef& game, void* behaviour);
void RemoveGameBehaviour(const TBrnObjRef& game, void* behaviour);
void AttachSceneBehaviour(const TBrnObjRef& scene, void* behaviour);
void RemoveSceneBehaviour(const TBrnObjRef& scene, void* behaviour);
void AttachObjectBehaviour(const TBrnObjRef& object, void* behaviour);
void RemoveObjectBehaviour(const TBrnObjRef& object, void* behaviour);
void AttachCharacterBehaviour(const TBrnObjRef& character, void* behaviour);
void RemoveCharacterBehaviour(const TBrnObjRef& character, void* behaviour);
void AttachButtonBehaviour(const TBrnObjRef& button, void* behaviour);
void RemoveButtonBehaviour(const TBrnObjRef& button, void* behaviour);
void AttachInterfaceBehaviour(const TBrnObjRef& iface, void* behaviour);
void RemoveInterfaceBehaviour(const TBrnObjRef& iface, void* behaviour);
int GetEntityId(const TBrnObjRef& object);
