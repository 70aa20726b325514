/*
 * Answers which class of object a single-link field points to, given the field's name. Two
 * constant lists pair field names with class names, and one search helper scans either of them.
 * BrnLinkTarget tries the first list and then the second, while BrnLinkTargetClass looks only in
 * the first, so the list an entry stands in decides which callers see it. There is no state beyond
 * the constant lists, and the returned strings are literals that live as long as the program and
 * must not be freed.
 */
#include "data/schema/linktargets.h"

#include <cstring>
#include <utility>

namespace {

// Single-link fields and the class of their target table.
const std::pair<const char*, const char*> kLinkTypes[] = {
    {"GameFirstScene", "Scene"},
    {"GameLoading", "Loading"},
    {"GameFirstCharacter", "Character"},
    {"GameStandardLanguage", "Language"},
    {"GameStartAction", "Action"},
    {"GameRightClickAction", "Action"},
    {"GameLeftDblClickAction", "Action"},
    {"GameLeftHoldAction", "Action"},
    {"GameLeftHoldingAction", "Action"},
    {"GameCurrentCharacter", "Character"},
    {"GameCurrentScene", "Scene"},
    {"GameDialog", "Dialog"},
    {"GameCurrentText", "ActiveText"},
    {"GameDialogAction", "Action"},
    {"GameCurrentDialogAction", "Action"},
    {"GameDestinationCommand", "Button"},
    {"GameDestinationItem", "Object"},
    {"GameScrollCharacter", "Character"},
    {"GameLeftClickAction", "Action"},
    {"GameHiddenDialog", "Dialog"},
    {"GameActiveCommand", "Button"},
    {"GameActionTextFont", "Font"},
    {"GameCutsceneAction", "Action"},
    {"GameObjectFont", "Font"},
    {"GameUsedItem", "Object"},
    {"GameVideoSubtitleFont", "Font"},
    {"GameSpeechLanguage", "Language"},
    {"GameMiddleClickAction", "Action"},
    {"GameMouseWheelUpAction", "Action"},
    {"GameMouseWheelDownAction", "Action"},
    {"GameDefaultSpeechBus", "AudioBus"},
    {"GameDefaultMovieBus", "AudioBus"},
    {"GameDefaultSoundBus", "AudioBus"},
    {"GameWalksoundBus", "AudioBus"},
    {"GameDefaultMusicBus", "AudioBus"},
    {"GameCursor", "Cursor"},
    {"GameWaitCursor", "Cursor"},
    {"CharacterName", "Text"},
    {"CharacterFont", "Font"},
    {"CharacterCurrentOutfit", "Outfit"},
    {"CharacterCurrentCommentSet", "CommentSet"},
    {"CharacterDialogCursor", "Cursor"},
    {"CharacterStartObject", "Object"},
    {"CharacterActiveDialogFont", "Font"},
    {"CharacterInactiveDialogFont", "Font"},
    {"CharacterActiveUsedDialogFont", "Font"},
    {"CharacterInactiveUsedDialogFont", "Font"},
    {"CharacterScene", "Scene"},
    {"CharacterFollowCharacter", "Character"},
    {"CharacterActionCharacter", "Character"},
    {"CharacterFollowAction", "Character"},
    {"CharacterActiveCommand", "Button"},
    {"CharacterAudioBus", "AudioBus"},
    {"InterfaceStandardCommand", "Button"},
    {"InterfaceActionTextFont", "Font"},
    {"InterfaceLeaveAction", "Action"},
    {"InterfaceActiveCommand", "Button"},
    {"InterfaceInterfaceClass", "InterfaceClass"},
    {"ButtonActiveSprite", "Sprite"},
    {"ButtonInactiveSprite", "Sprite"},
    {"ButtonCursor", "Cursor"},
    {"ButtonName", "Text"},
    {"ButtonConjunction", "Text"},
    {"ButtonCondition", "Condition"},
    {"ButtonAnimation", "Animation"},
    {"ButtonValue", "Value"},
    {"FontFont", "Font"},
    {"SceneName", "Text"},
    {"SceneCursor", "Cursor"},
    {"SceneSavegameFont", "Font"},
    {"SceneParticleSystem", "ParticleContainer"},
    {"SceneCurrentWaySystem", "WaySystem"},
    {"SceneTestCharacter", "Character"},
    {"ObjectName", "Text"},
    {"ObjectCondition", "Condition"},
    {"ObjectSprite", "Sprite"},
    {"ObjectAnimation", "Animation"},
    {"ObjectParticleSystem", "ParticleContainer"},
    {"ObjectSnoopAnimation", "Animation"},
    {"ObjectValue", "Value"},
    {"ActionFixture", "Object"},
    {"ActionCommand", "Button"},
    {"AnimationAction", "Action"},
    {"AnimationMirror", "Animation"},
    {"DialogCharacter", "Character"},
    {"DialogPartCondition", "Condition"},
    {"DialogPartText", "Text"},
    {"DialogPartAction", "Action"},
    {"DialogPartLinkedAction", "Action"},
    {"DialogPartAnswerText", "Text"},
    {"DialogPartNextDialog", "Dialog"},
    {"DialogPartAltText", "Text"},
    {"DialogPartValue", "Value"},
    {"CursorActiveAnimation", "Animation"},
    {"CursorInactiveAnimation", "Animation"},
    {"TextLanguageLanguage", "Language"},
    {"ParticleContainerPreviewScene", "Scene"},
    {"TextSavedObject", "Text"},
    {"TextFont", "Font"},
    {"ActionSavedObject", "Action"},
    {"AnimationSavedObject", "Animation"},
    {"CommentSetEntryText", "Text"},
    {"CommentSetEntryCommand", "Button"},
    {"AnimationFrameAction", "Action"},
    {"AreaActionCharacter", "Character"},
    {"AreaActionAction", "Action"},
    {"AudioBusOutputBus", "AudioBus"},
};
// Adding or removing an entry stops the build until the number is changed too. Only the count is
// checked: a misspelt name or a wrong class still compiles, and the second list has no such check.
static_assert(sizeof kLinkTypes / sizeof kLinkTypes[0] == 107, "one target per single-link field");

// Single links the list above leaves untyped, and what they link.
const std::pair<const char*, const char*> kMoreLinkTargets[] = {
    {"CharacterStartScene", "Scene"},     {"CharacterSnoopAnimation", "Animation"},
    {"CharacterWaySystem", "WaySystem"},  {"EventAction", "Action"},
    {"EventStartBus", "AudioBus"},        {"EventStopBus", "AudioBus"},
    {"PluginComponent", "Component"},     {"ConditionCondition1", "Condition"},
    {"ConditionCondition2", "Condition"},
};

// Takes the array by reference so that its length N is deduced, which lets one function serve both
// lists although they differ in size. The scan is linear and returns the first match.
template <size_t N>
const char* targetIn(const std::pair<const char*, const char*> (&list)[N], const char* xmlName) {
    // strcmp must not be given a null pointer, so a null name is answered here as not found.
    if (!xmlName)
        return nullptr;
    // The whole name must match, including case. "ButtonName" gives "Text", while "buttonname" or
    // "Button" gives nothing.
    for (const auto& l : list)
        if (std::strcmp(l.first, xmlName) == 0)
            return l.second;
    // A null result means the list does not have the field. This also happens for fields that hold
    // several links, such as InterfaceButtons, so callers must test the result before using it.
    return nullptr;
}

}  // namespace

// Gives the fullest answer of the two lookups. For "EventAction" the first list has no entry, the
// second one has, and the result is "Action"; a name in neither list gives null.
const char* BrnLinkTarget(const char* xmlName) {
    // The first list takes precedence, so an entry for the same field in the second list would
    // have no effect here.
    if (const char* target = targetIn(kLinkTypes, xmlName))
        return target;
    return targetIn(kMoreLinkTargets, xmlName);
}

// Leaves out the second list on purpose of its narrower answer: "EventAction" gives null here
// although BrnLinkTarget finds "Action". Moving an entry between the lists therefore changes this
// function's result but not that of BrnLinkTarget.
const char* BrnLinkTargetClass(const char* xmlName) { return targetIn(kLinkTypes, xmlName); }
