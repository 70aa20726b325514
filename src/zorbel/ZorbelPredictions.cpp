#include "zorbel/ZorbelPredictions.h"

#include <algorithm>
#include <map>
#include <vector>

#include "zorbel/ZorbelLexer.h"
#include "zorbel/ZorbelParser.h"
#include "zorbel/ZorbelSyntax.h"

namespace {

constexpr uint32_t kEofKey = UINT32_MAX;
constexpr uint32_t kErrorTarget = UINT32_MAX;
// An accepting state whose choice needs semantic predicates: the runtime
// decides there.
constexpr uint16_t kRuntimeDecides = UINT16_MAX;
// An accepting state whose alternatives hang on predicates the table lists.
constexpr uint16_t kPredicated = UINT16_MAX - 1;

using antlr4::atn::ParserATNSimulator;
using antlr4::atn::PredictionMode;

// Predicts from the table while it has the edges, then as the runtime does.
class TTablePredictor : public ParserATNSimulator {
public:
    TTablePredictor(antlr4::Parser* parser, const antlr4::atn::ATN& atn, std::vector<antlr4::dfa::DFA>& dfas,
                    antlr4::atn::PredictionContextCache& cache, const TZbPredictionTable& table)
        : ParserATNSimulator(parser, atn, dfas, cache), table(table) {}

    size_t adaptivePredict(antlr4::TokenStream* input, size_t decision,
                           antlr4::ParserRuleContext* outerContext) override {
        // Only context-free predictions are what the table learnt.
        if (getPredictionMode() == PredictionMode::SLL && decision < table.decisionCount)
            if (const size_t alt = FromTable(input, decision, outerContext))
                return alt;
        return ParserATNSimulator::adaptivePredict(input, decision, outerContext);
    }

private:
    // The predicted alternative, 0 where the table ends first.
    size_t FromTable(antlr4::TokenStream* input, size_t decision, antlr4::ParserRuleContext* outerContext) const {
        const TZbPredictionDecision& d = table.decisions[decision];
        uint32_t state = 0;
        if (d.start >= 0) {
            state = static_cast<uint32_t>(d.start);
        } else {
            const int precedence = parser->getPrecedence();
            const TZbPredictionStart* first = table.starts + d.firstStart;
            const TZbPredictionStart* last = first + d.startCount;
            const TZbPredictionStart* found = std::find_if(
                first, last, [precedence](const TZbPredictionStart& s) { return s.precedence == precedence; });
            if (found == last)
                return 0;
            state = found->state;
        }
        ssize_t ahead = 1;
        size_t t = input->LA(ahead);
        // A walk that reads no further token (at the end of the text) takes
        // at most this many steps in a DFA the runtime built.
        for (int steps = 0; steps < 64; ++steps) {
            const uint32_t key = t == antlr4::Token::EOF ? kEofKey : static_cast<uint32_t>(t);
            if (t != antlr4::Token::EOF && t > table.maxTokenType)
                return 0;
            const TZbPredictionState& s = table.states[state];
            const TZbPredictionEdge* first = table.edges + s.firstEdge;
            const TZbPredictionEdge* last = first + s.edgeCount;
            const TZbPredictionEdge* edge =
                std::lower_bound(first, last, key, [](const TZbPredictionEdge& e, uint32_t k) { return e.token < k; });
            // No edge, or one into an error, which the runtime reports.
            if (edge == last || edge->token != key || edge->target == kErrorTarget)
                return 0;
            const TZbPredictionState& next = table.states[edge->target];
            if (next.prediction == kRuntimeDecides)
                return 0;
            if (next.prediction == kPredicated)
                return FromPredicates(next, outerContext);
            if (next.prediction != 0)
                return next.prediction;
            state = edge->target;
            if (t != antlr4::Token::EOF) {
                steps = 0;
                t = input->LA(++ahead);
            }
        }
        return 0;
    }

    // As the runtime chooses at such a state: the first alternative whose
    // predicate holds; none holding is the runtime's error to report.
    size_t FromPredicates(const TZbPredictionState& state, antlr4::ParserRuleContext* outerContext) const {
        const TZbPredictionPredicate* first = table.predicates + state.firstPredicate;
        size_t chosen = 0;
        for (const TZbPredictionPredicate* p = first; p != first + state.predicateCount; ++p) {
            bool holds = true;
            if (p->kind == 3)
                holds = parser->precpred(outerContext, static_cast<int>(p->index));
            else if (p->kind != 0)
                holds = parser->sempred(p->kind == 2 ? outerContext : nullptr, p->rule, p->index);
            if (holds && (chosen == 0 || p->alt < chosen))
                chosen = p->alt;
        }
        return chosen;
    }

    const TZbPredictionTable& table;
};

}  // namespace

__attribute__((weak)) const TZbPredictionTable* ZbZorbelPredictionTable() { return nullptr; }

void ZbUsePredictionTable(ZorbelParser& parser) {
    const TZbPredictionTable* table = ZbZorbelPredictionTable();
    if (!table)
        return;
    auto* own = parser.getInterpreter<ParserATNSimulator>();
    const antlr4::atn::ATN& atn = own->atn;
    if (atn.states.size() != table->atnStates || own->decisionToDFA.size() != table->decisionCount ||
        atn.maxTokenType != table->maxTokenType)
        return;
    auto* predictor = new TTablePredictor(&parser, atn, own->decisionToDFA, own->getSharedContextCache(), *table);
    predictor->setPredictionMode(own->getPredictionMode());
    // The parser deletes the interpreter it held, and at its end this one.
    parser.setInterpreter(predictor);
}

namespace {

// The source of the table of what the grammar's DFAs hold (shared by every
// parser of it; `parser` shows them).
std::string TableSource(ZorbelParser& parser) {
    auto* sim = parser.getInterpreter<ParserATNSimulator>();
    const antlr4::dfa::DFAState* error = antlr4::atn::ATNSimulator::ERROR.get();
    std::vector<antlr4::dfa::DFAState*> states;
    std::map<const antlr4::dfa::DFAState*, uint32_t> ids;
    auto idOf = [&](antlr4::dfa::DFAState* s) {
        auto found = ids.find(s);
        if (found != ids.end())
            return found->second;
        const auto id = static_cast<uint32_t>(states.size());
        ids.emplace(s, id);
        states.push_back(s);
        return id;
    };
    std::string decisions, starts;
    uint32_t startCount = 0;
    for (antlr4::dfa::DFA& dfa : sim->decisionToDFA) {
        int32_t start = -1;
        const uint32_t firstStart = startCount;
        if (dfa.isPrecedenceDfa()) {
            std::map<size_t, antlr4::dfa::DFAState*> byPrecedence;
            if (dfa.s0)
                for (const auto& [precedence, s] : dfa.s0->edges)
                    if (s && s != error)
                        byPrecedence.emplace(precedence, s);
            for (const auto& [precedence, s] : byPrecedence) {
                starts += "    {" + std::to_string(precedence) + ", " + std::to_string(idOf(s)) + "},\n";
                ++startCount;
            }
        } else if (dfa.s0) {
            start = static_cast<int32_t>(idOf(dfa.s0));
        }
        decisions += "    {" + std::to_string(start) + ", " + std::to_string(firstStart) + ", " +
                     std::to_string(startCount - firstStart) + "},\n";
    }
    // States in the order found; each one's edges sorted by token.
    std::string stateText, edgeText, predicateText;
    uint32_t edgeCount = 0, predicateCount = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        antlr4::dfa::DFAState* s = states[i];
        std::map<uint32_t, uint32_t> edges;
        if (!s->isAcceptState)
            for (const auto& [token, target] : s->edges)
                if (target)
                    edges.emplace(token == antlr4::Token::EOF ? kEofKey : static_cast<uint32_t>(token),
                                  target == error ? kErrorTarget : idOf(target));
        uint32_t prediction = 0;
        std::string listed;
        uint32_t listedCount = 0;
        if (s->isAcceptState && !s->predicates.empty()) {
            prediction = kPredicated;
            for (const antlr4::dfa::DFAState::PredPrediction* p : s->predicates) {
                const auto* pred = dynamic_cast<const antlr4::atn::SemanticContext::Predicate*>(p->pred.get());
                const auto* level =
                    dynamic_cast<const antlr4::atn::SemanticContext::PrecedencePredicate*>(p->pred.get());
                if (p->pred == antlr4::atn::SemanticContext::NONE) {
                    listed += "    {" + std::to_string(p->alt) + ", 0, 0, 0},\n";
                } else if (level) {
                    listed +=
                        "    {" + std::to_string(p->alt) + ", 3, 0, " + std::to_string(level->precedence) + "},\n";
                } else if (pred) {
                    listed += "    {" + std::to_string(p->alt) + ", " + (pred->isCtxDependent ? "2" : "1") + ", " +
                              std::to_string(pred->ruleIndex) + ", " + std::to_string(pred->predIndex) + "},\n";
                } else {
                    // A combination of predicates: the runtime evaluates it.
                    prediction = kRuntimeDecides;
                    break;
                }
                ++listedCount;
            }
            if (prediction == kRuntimeDecides) {
                listed.clear();
                listedCount = 0;
            }
        } else if (s->isAcceptState) {
            prediction = s->prediction != antlr4::atn::ATN::INVALID_ALT_NUMBER ? static_cast<uint32_t>(s->prediction)
                                                                               : kRuntimeDecides;
        }
        stateText += "    {" + std::to_string(edgeCount) + ", " + std::to_string(edges.size()) + ", " +
                     std::to_string(prediction) + ", " + std::to_string(predicateCount) + ", " +
                     std::to_string(listedCount) + "},\n";
        predicateText += listed;
        predicateCount += listedCount;
        for (const auto& [token, target] : edges)
            edgeText += "    {" + std::to_string(token) + "u, " + std::to_string(target) + "u},\n";
        edgeCount += static_cast<uint32_t>(edges.size());
    }
    const antlr4::atn::ATN& atn = sim->atn;
    // Arrays of C++ have at least one element.
    return "// Generated at build time from the parser's own predictions; do not edit.\n"
           "#include \"zorbel/ZorbelPredictions.h\"\n\nnamespace {\n"
           "const TZbPredictionDecision kDecisions[] = {\n" +
           decisions + "};\nconst TZbPredictionStart kStarts[] = {\n" + starts +
           "    {0, 0}};\nconst TZbPredictionState kStates[] = {\n" + stateText +
           "    {0, 0, 0, 0, 0}};\nconst TZbPredictionEdge kEdges[] = {\n" + edgeText +
           "    {0u, 0u}};\nconst TZbPredictionPredicate kPredicates[] = {\n" + predicateText +
           "    {0, 0, 0, 0}};\nconst TZbPredictionTable kTable = {" + std::to_string(atn.states.size()) + ", " +
           std::to_string(sim->decisionToDFA.size()) + ", " + std::to_string(atn.maxTokenType) +
           ", kDecisions, kStarts, kStates, kEdges, kPredicates};\n}  // namespace\n\n"
           "const TZbPredictionTable* ZbZorbelPredictionTable() { return &kTable; }\n";
}

}  // namespace

std::string ZbLearnPredictions(const std::vector<std::pair<std::string, std::string>>& texts,
                               std::vector<std::string>& skipped) {
    for (const auto& [name, text] : texts) {
        TZbRuntimeParse parse(text, PredictionMode::SLL);
        // The first error ends the text: what was predicted up to it is
        // learnt all the same, as the prediction never looked at context.
        parse.Parser().setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
        try {
            parse.Parser().compileUnit();
        } catch (const std::exception&) {
            skipped.push_back(name);
        }
    }
    TZbRuntimeParse none("", PredictionMode::SLL);
    return TableSource(none.Parser());
}
