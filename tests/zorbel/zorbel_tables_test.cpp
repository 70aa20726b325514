// Fixed figures of the generated typed-script recognisers: token numbers and
// names, rule indexes, decisions and visitor operations. A change of the
// grammar that moves any of them shows here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "zorbel_test_util.h"

namespace {

// Pins the numbering of the generated lexer, parser and visitor header, so that a shifted token
// type, rule index or decision count fails with its figure. The vocabulary, lexer and parser tests
// read fixed tables, so their recognisers get an empty input. One test parses a real statement to
// see rule indexes on tree nodes, and the last reads the visitor header as text. Recognisers built
// by hand go input, lexer, token stream, parser, as each takes a pointer to the one before.
struct TokenRow {
    size_t type;
    // Doubles as the trace label of its row, so a failure names the token.
    const char* symbolic;
    const char* literal;  // with its single quotes; "" for none
};

// A sample from every stretch of the token table, with the gaps in the names.
const TokenRow kTokenRows[] = {
    {1, "REGEX", ""},
    {2, "T0", "'^'"},
    {7, "T5", "'|'"},
    {8, "TAM", "'%='"},
    {10, "TASR", "'>>='"},
    {14, "T7", "'<<'"},
    {19, "TQIndex", "'?.'"},
    {22, "T17", "'=>'"},
    {26, "T21", "'>'"},
    {27, "T22", "'/'"},
    {29, "T24", "'--'"},
    {31, "T26", "'++'"},
    {39, "T34", "'='"},
    {44, "T39", "']'"},
    {45, "T40", "'try'"},
    {48, "TAS", "'as'"},
    {50, "TCONT", "'continue'"},
    {55, "T48", "'else'"},
    {56, "T50", "'for'"},
    {57, "T51", "'function'"},
    {62, "T56", "'return'"},
    {63, "TENUM", "'enum'"},
    {71, "TEXT", "'extension'"},
    {75, "TRANGE", "'...'"},
    {86, "TARR", "'[]'"},
    {88, "TSEALED", "'sealed'"},
    {89, "EXP_OPEN", "'('"},
    {90, "BLOCK_OPEN", "'{'"},
    {91, "EXP_CLOSE", "')'"},
    {92, "BLOCK_CLOSE", "'}'"},
    {93, "NAME", ""},
    {97, "HEX_FLOAT", ""},
    {98, "WS", ""},
    {101, "LINE_COMMENT", ""},
    {102, "INTERPOLATED_REGULAR_WSTRING_START", ""},
    {106, "ONECHAR_STRING", ""},
    {107, "OPEN_BRACE_INSIDE", ""},
    {109, "DOUBLE_DOLLAR", "'$$'"},
    {112, "DOUBLE_QUOTE_INSIDE", ""},
    {114, "VERBATIM_INSIDE_STRING", ""},
    {115, "CLOSE_BRACE_INSIDE", ""},
    {116, "FORMAT_STRING", ""},
    {117, "DOUBLE_CURLY_CLOSE_INSIDE", "'}}'"},
};

// Checks the table from two sides: the rows compare sampled names in full, then a loop asks of
// every type whether it has a literal. A token inserted between two samples still shows, as it
// moves the later rows and the maximum.
TEST(ZorbelTables, TokenVocabulary) {
    const antlr4::dfa::Vocabulary& vocab = zbtest::Vocab();
    EXPECT_EQ(vocab.getMaxTokenType(), 117u);
    for (const TokenRow& row : kTokenRows) {
        SCOPED_TRACE(row.symbolic);
        EXPECT_EQ(vocab.getSymbolicName(row.type), row.symbolic);
        EXPECT_EQ(vocab.getLiteralName(row.type), row.literal);
        // The display name prefers the literal: type 48 shows as 'as' with its quotes, type 93 as
        // NAME. The dereference reads the first character, which is the terminator in an empty
        // literal.
        EXPECT_EQ(vocab.getDisplayName(row.type), *row.literal ? row.literal : row.symbolic);
    }
    // Literal tokens are exactly the types 2 to 92, 109 and 117.
    for (size_t t = 1; t <= 117; ++t) {
        // Outside lie type 1, 93 to 108 and 110 to 116, whose literal name must be empty.
        const bool literal = (t >= 2 && t <= 92) || t == 109 || t == 117;
        EXPECT_EQ(!vocab.getLiteralName(t).empty(), literal) << t;
        EXPECT_FALSE(vocab.getSymbolicName(t).empty()) << t;
    }
    // The parser shares the lexer's vocabulary.
    antlr4::ANTLRInputStream input("");
    ZorbelLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    ZorbelParser parser(&tokens);
    // Starts at 0, unlike the loop above, so both must also agree on the invalid type.
    for (size_t t = 0; t <= 117; ++t) {
        EXPECT_EQ(parser.getVocabulary().getSymbolicName(t), vocab.getSymbolicName(t));
        EXPECT_EQ(parser.getVocabulary().getLiteralName(t), vocab.getLiteralName(t));
    }
}

TEST(ZorbelTables, LexerFigures) {
    antlr4::ANTLRInputStream input("");
    ZorbelLexer lexer(&input);
    EXPECT_EQ(lexer.getGrammarFileName(), "ZorbelLexer.g4");
    // Eight more than the 117 token types: a lexer rule such as a fragment has a name here without
    // a type of its own.
    EXPECT_EQ(lexer.getRuleNames().size(), 125u);
    EXPECT_EQ(lexer.getRuleNames()[0], "REGEX");
    EXPECT_EQ(lexer.getRuleNames()[6], "T5");
    // At NAME a rule's index is still its token type less one, 92 against 93. By WS, which is type
    // 98 and rule 105, eight further rules have come between.
    EXPECT_EQ(lexer.getRuleNames()[92], "NAME");
    EXPECT_EQ(lexer.getRuleNames()[97], "ExponentPart");
    EXPECT_EQ(lexer.getRuleNames()[105], "WS");
    EXPECT_EQ(lexer.getRuleNames()[114], "OPEN_BRACE_INSIDE");
    // Type 117 but rule 122, ahead of FORMAT_STRING with type 116 and rule 124: rule order and
    // type order differ here.
    EXPECT_EQ(lexer.getRuleNames()[122], "DOUBLE_CURLY_CLOSE_INSIDE");
    EXPECT_EQ(lexer.getRuleNames()[124], "FORMAT_STRING");
    // Counts the points where the lexer's network chooses between paths, so an added option or
    // loop moves it even if no name changes.
    EXPECT_EQ(lexer.getATN().getNumberOfDecisions(), 39u);
    EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
    EXPECT_EQ(lexer.getModeNames(),
              (std::vector<std::string>{"DEFAULT_MODE", "INTERPOLATION_STRING", "INTERPOLATION_FORMAT"}));
    // One entry for each type from 0 to 117, hence one more than the largest type.
    EXPECT_EQ(lexer.getTokenNames().size(), 118u);
    EXPECT_EQ(lexer.getTokenNames()[0], "<INVALID>");
}

TEST(ZorbelTables, ParserFigures) {
    antlr4::ANTLRInputStream input("");
    ZorbelLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    ZorbelParser parser(&tokens);
    EXPECT_EQ(parser.getGrammarFileName(), "ZorbelParser.g4");
    EXPECT_EQ(parser.getATN().getNumberOfDecisions(), 112u);
    // A name's position is its rule index, from 0: stat is 32, exp 42, t_double 67. A rule added
    // in the middle shifts those after it, and with them the indexes in the labelled-context test.
    const std::vector<std::string> expected = {"compileUnit",
                                               "typeList",
                                               "types",
                                               "typeEof",
                                               "blockEof",
                                               "enumDef",
                                               "enumlist",
                                               "enumValue",
                                               "structDef",
                                               "classDef",
                                               "interfaceDef",
                                               "extensionDef",
                                               "ifunction",
                                               "variable",
                                               "variableinner_var",
                                               "variableinner_type",
                                               "iclassfield",
                                               "classfield",
                                               "setvariable",
                                               "function",
                                               "tplfunction",
                                               "constructor",
                                               "subconstructor",
                                               "paramlist",
                                               "tplname",
                                               "tplnamelist",
                                               "namelist",
                                               "typelist",
                                               "param",
                                               "arrs",
                                               "type",
                                               "block",
                                               "stat",
                                               "assign",
                                               "postOp",
                                               "elseif",
                                               "t_case",
                                               "default_case",
                                               "t_case_values",
                                               "t_case_value",
                                               "assigntoken",
                                               "explist",
                                               "exp",
                                               "functioncallOrIndex",
                                               "functiondef",
                                               "capturelist",
                                               "capture",
                                               "tableconstructor",
                                               "arrayconstructor",
                                               "entrylist",
                                               "entry",
                                               "fieldlist",
                                               "field",
                                               "operatorComparison",
                                               "operatorAddSub",
                                               "operatorMulDivMod",
                                               "operatorShift",
                                               "operatorUnary",
                                               "operatorUnaryPostStat",
                                               "operatorUnaryPost",
                                               "operatorRange",
                                               "interpolated_regular_string",
                                               "interpolated_verbatim_string",
                                               "interpolated_regular_string_part",
                                               "interpolated_verbatim_string_part",
                                               "interpolated_string_expression",
                                               "t_int",
                                               "t_double"};
    EXPECT_EQ(parser.getRuleNames(), expected);
    EXPECT_EQ(parser.getTokenNames().size(), 118u);
    EXPECT_EQ(ZorbelParser::RuleExp, 42u);
    EXPECT_EQ(ZorbelParser::RuleFunctioncallOrIndex, 43u);
}

// The labelled alternatives report their rule's index.
TEST(ZorbelTables, LabelledContextsKeepRuleIndex) {
    TZorbelSyntax syntax;
    ASSERT_TRUE(syntax.Parse("return a + f(1);", eZorbelEntry::BlockEof));
    // Entry BlockEof makes blockEof the root of the tree, which the unchecked cast relies on.
    auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
    // The accessor returns the base class of the statement alternatives; the dynamic_cast gives
    // null if the text was parsed as another one.
    auto* ret = dynamic_cast<ZorbelParser::ReturnContext*>(block->stat(0));
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->getRuleIndex(), 32u);
    // The call binds tighter than the plus, so the sum sits directly under the return and f(1) is
    // its right operand.
    auto* add = dynamic_cast<ZorbelParser::EAddSubContext*>(ret->exp());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->getRuleIndex(), 42u);
    auto* call = dynamic_cast<ZorbelParser::EFuncCallContext*>(add->right);
    ASSERT_NE(call, nullptr);
    // The accessor's static type is the rule's base context, so the runtime class name is what
    // shows that the Fcall alternative was taken.
    EXPECT_EQ(zbtest::ClassName(call->functioncallOrIndex()), "FcallContext");
    EXPECT_EQ(call->functioncallOrIndex()->getRuleIndex(), 43u);
}

TEST(ZorbelTables, VisitorHasOneOperationPerContextClass) {
    std::ifstream in(std::string(BRN_ZORBEL_GENERATED_DIR) + "/ZorbelParserVisitor.h");
    // Without this stop a missing file would read as empty text and show up as a wrong count.
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Each operation reads "virtual antlrcpp::Any visitX(ZorbelParser::XContext".
    const std::string marker = "virtual antlrcpp::Any visit";
    size_t count = 0;
    for (size_t pos = s.find(marker); pos != std::string::npos; pos = s.find(marker, pos + 1)) {
        const size_t nameStart = pos + marker.size();
        const size_t paren = s.find("(ZorbelParser::", nameStart);
        ASSERT_NE(paren, std::string::npos);
        const std::string name = s.substr(nameStart, paren - nameStart);
        // "(ZorbelParser::" is 15 characters long and "Context" 7. For visitReturn the name is
        // Return, so the 13 characters after the scope must read ReturnContext.
        EXPECT_EQ(s.compare(paren + 15, name.size() + 7, name + "Context"), 0) << name;
        ++count;
    }
    // More than the 68 parser rules, because labelled alternatives get an operation apiece.
    EXPECT_EQ(count, 114u);
    for (const char* name : {"visitCompileUnit", "visitReturn", "visitT_int", "visitFcall", "visitEOptChain",
                             "visitInterpolated_string_expression", "visitERange"}) {
        EXPECT_NE(s.find(std::string(name) + "("), std::string::npos) << name;
    }
    // A rule with labelled alternatives gets operations for its labels and none for itself, so
    // these three must be absent. The parenthesis ends the name: without it visitExp would also be
    // found in a name such as visitExplist.
    EXPECT_EQ(s.find("visitStat("), std::string::npos);
    EXPECT_EQ(s.find("visitExp("), std::string::npos);
    EXPECT_EQ(s.find("visitFunctioncallOrIndex("), std::string::npos);
}

}  // namespace
