#pragma once
// Parser predictions learnt at build time. A parser predicting without
// context (SLL) builds, per decision, a DFA whose states depend only on the
// grammar and the look-ahead tokens; building its states costs far more than
// following them, and every process starts with them empty. The build parses
// a few texts that use the whole language, writes out the DFA it reached (the
// edges, and the alternative each accepting state predicts), and a parser
// follows that table first: where the table has no edge for the look-ahead,
// the runtime predicts as it always does. The predictions are the runtime's
// own, so the tree is the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ZorbelParser;

// One state of a decision's DFA. `prediction` is the alternative an
// accepting state predicts, 0 for a state the walk goes on from; an
// accepting state whose alternatives hang on semantic predicates (the
// precedence checks of left-recursive rules) lists them instead.
struct TZbPredictionState {
    uint32_t firstEdge;
    uint16_t edgeCount;
    uint16_t prediction;
    uint32_t firstPredicate;
    uint16_t predicateCount;
};

// An alternative with the grammar's predicate it holds under: the parser's
// sempred of rule and index (given the outer context when the predicate
// depends on it), a precedence check of the level in `index`, or none
// (always).
struct TZbPredictionPredicate {
    uint16_t alt;
    uint16_t kind;  // 0 none, 1 predicate, 2 predicate on the outer context, 3 precedence
    uint32_t rule;
    uint32_t index;
};

// An edge on a token type (EOF as UINT32_MAX) to a state of the same table.
struct TZbPredictionEdge {
    uint32_t token;
    uint32_t target;
};

// Where a decision starts: one state, or one per precedence level for the
// loops of left-recursive rules (`starts` then lists precedence, state).
struct TZbPredictionDecision {
    int32_t start;  // -1: none, or a precedence decision
    uint32_t firstStart;
    uint16_t startCount;
};

struct TZbPredictionStart {
    int32_t precedence;
    uint32_t state;
};

struct TZbPredictionTable {
    // What the table was learnt on: the grammar network's figures.
    size_t atnStates;
    size_t decisionCount;
    size_t maxTokenType;
    const TZbPredictionDecision* decisions;
    const TZbPredictionStart* starts;
    const TZbPredictionState* states;
    const TZbPredictionEdge* edges;
    const TZbPredictionPredicate* predicates;
};

// The table linked into the program (generated at build time), or null: the
// build's own tools run without one.
const TZbPredictionTable* ZbZorbelPredictionTable();

// Lets `parser` predict from the table first while it predicts without
// context; nothing changes when there is no table or it was learnt on
// another grammar network. Call on a new parser, before it parses.
void ZbUsePredictionTable(ZorbelParser& parser);

// The C++ source of the table that parsing the texts (name, text) without
// context teaches, as the build writes it. A text with a syntax error, or
// one that needs full context, teaches what came before the error; its name
// goes to `skipped`.
std::string ZbLearnPredictions(const std::vector<std::pair<std::string, std::string>>& texts,
                               std::vector<std::string>& skipped);
