#pragma once
// The script classes LoadZorbel derives from the game database's schema.

#include <unordered_map>

#include "zorbel/zbTypes.h"

class ClassDef;
class TBrennac;

// Tables 0 to 43 have collection and list classes; the game table (-1) only
// its object class.
constexpr int kZbSchemaTables = 44;

// For each game table: its object class (a property per field), and for the
// tables 0 to 43 the collection class (plural name) and the list class
// (singular name and "List"); then the enum BrnField.
void ZbRegisterSchemaClasses(TBrennac& game);
// Makes `list` a link-list class of items of the given type (BrnObjList and
// the per-table lists).
void ZbAddListClass(ClassDef* list, const bpType& item);

// The table and value kind recorded with each BrnField value, by field id.
struct ZbFieldKind {
    int table;
    int kind;
};
std::unordered_map<int, ZbFieldKind>& ZbBrnFieldKinds();
