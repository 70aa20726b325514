// The Dialog table (the choices a character offers), the DialogPart table
// (one choice with its line, answer, action and where the talk goes next),
// and the CommentSet and CommentSetEntry tables (a character's comments, one
// text per command).
#pragma once

#include "data/schema/tabletypes.h"

class TTDialog : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        DialogDialogParts = 202,
        DialogCharacter = 825,
    };

    TTDialog() = default;
    TTDialog(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTDialogPart : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        DialogPartCondition = 204,
        DialogPartConditionValue = 219,
        DialogPartConditionNegate = 614,
        DialogPartText = 205,
        DialogPartAction = 206,
        DialogPartLinkedAction = 655,
        DialogPartAnswerText = 286,
        DialogPartReturn = 287,
        DialogPartRemove = 288,
        DialogPartNextDialog = 289,
        DialogPartAltText = 465,
        DialogPartUseAltText = 466,
        DialogPartAvailable = 317,
        DialogPartValue = 885,
        DialogPartValueOperator = 886,
        DialogPartValueInt = 887,
        DialogPartUsed = 921,
    };

    TTDialogPart() = default;
    TTDialogPart(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // The part's position in each enclosing dialog ("2.3."), a blank, then
    // its line in the current language (cut to 77 characters and "..." when
    // longer than 80).
    wxString GenerateName() const;
};

class TTCommentSet : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        CommentSetElements = 264,
        CommentSetEntries = 557,
    };

    TTCommentSet() = default;
    TTCommentSet(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTCommentSetEntry : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        CommentSetEntryText = 559,
        CommentSetEntryCommand = 560,
    };

    TTCommentSetEntry() = default;
    TTCommentSetEntry(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
