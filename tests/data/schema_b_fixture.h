// A game database with the presentation tables and the few tables they reach
// (texts, languages, conditions), built for a chosen loaded data version, and
// small helpers to read field values in tests.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "data/brennac.h"
#include "data/table.h"
#include "data/schema/tabletypes.h"

namespace sb {

// The game object's link list of interface classes.
constexpr int kGameInterfaceClasses = 661;

class TSchemaBDatabase : public TBrennac {
public:
    explicit TSchemaBDatabase(int loadedVersion = kBrnCurrentDataVersion);
    void InitWithVersion(int version) override;

    // A new object under the game object (no parent field), created and,
    // when asked, initialised.
    TBrnObjRef Create(int table, bool init);
    const TTypeGroup& Group(int table);
};

// A field value of one of the simple kinds.
using TValue = std::variant<bool, int, float, wxPoint, std::string>;

std::string ToText(const TValue& value);
// The field's value in the form of the expected value's kind.
TValue Read(const TBrnObjRef& object, int field, const TValue& like);

// Counts the change notifications an object sends.
class TCountingHandler : public TEventHandlerInterface {
public:
    void OnEvent(int field, TBrennacObject*) override {
        ++calls;
        fields.push_back(field);
    }
    int calls = 0;
    std::vector<int> fields;
};

// The objects of a link-list field in stored order.
std::vector<TBrennacObject*> Links(const TBrnObjRef& object, int field, TBList& keep);

}  // namespace sb
