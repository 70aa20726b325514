// Fixed figures of the generated Lua recognisers: token numbers and names,
// rule indexes, decisions, serialized sizes and visitor operations.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lua_test_util.h"

namespace {

TEST(LuaTables, TokenNames) {
    antlr4::ANTLRInputStream input("");
    LuaLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    LuaParser parser(&tokens);
    for (const std::vector<std::string>* names : {&lexer.getTokenNames(), &parser.getTokenNames()}) {
        ASSERT_EQ(names->size(), 68u);
        EXPECT_EQ((*names)[0], "<INVALID>");
        EXPECT_EQ((*names)[1], "';'");
        EXPECT_EQ((*names)[24], "','");
        EXPECT_EQ((*names)[40], "'='");
        EXPECT_EQ((*names)[50], "'|'");
        EXPECT_EQ((*names)[55], "'^'");
        EXPECT_EQ((*names)[56], "NAME");
        EXPECT_EQ((*names)[64], "COMMENT");
        EXPECT_EQ((*names)[67], "SHEBANG");
    }
    const antlr4::dfa::Vocabulary& v = luatest::Vocab();
    const std::pair<size_t, const char*> symbolic[] = {
        {1, "TSEMI"}, {24, "TCOMMA"},    {25, "T2"},           {26, "T3"},  {39, "T16"},          {40, "TEQ"},
        {41, "T17"},  {50, "T26"},       {51, "T28"},          {55, "T32"}, {57, "NORMALSTRING"}, {59, "LONGSTRING"},
        {60, "INT"},  {63, "HEX_FLOAT"}, {65, "LINE_COMMENT"}, {66, "WS"}};
    for (const auto& [type, name] : symbolic)
        EXPECT_EQ(v.getSymbolicName(type), name) << type;
    for (size_t t = 56; t <= 67; ++t)
        EXPECT_EQ(v.getLiteralName(t), "") << t;
    EXPECT_EQ(v.getDisplayName(5), "'end'");
    EXPECT_EQ(v.getDisplayName(56), "NAME");
    EXPECT_EQ(v.getMaxTokenType(), 67u);
}

TEST(LuaTables, LexerFigures) {
    antlr4::ANTLRInputStream input("");
    LuaLexer lexer(&input);
    EXPECT_EQ(lexer.getGrammarFileName(), "LuaLexer.g4");
    EXPECT_EQ(lexer.getRuleNames().size(), 75u);
    EXPECT_EQ(lexer.getRuleNames()[0], "TSEMI");
    EXPECT_EQ(lexer.getRuleNames()[55], "NAME");
    EXPECT_EQ(lexer.getRuleNames()[59], "INT");
    EXPECT_EQ(lexer.getRuleNames()[74], "SHEBANG");
    EXPECT_EQ(lexer.getATN().getNumberOfDecisions(), 40u);
    EXPECT_EQ(lexer.getSerializedATN().size(), 5435u);
    EXPECT_EQ(lexer.getSerializedATN()[0], 3);  // serialization format version
    EXPECT_EQ(lexer.getModeNames(), std::vector<std::string>{"DEFAULT_MODE"});
    EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
}

TEST(LuaTables, ParserFigures) {
    antlr4::ANTLRInputStream input("");
    LuaLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    LuaParser parser(&tokens);
    EXPECT_EQ(parser.getGrammarFileName(), "LuaParser.g4");
    const std::vector<std::string> rules = {"chunk",
                                            "block",
                                            "stat",
                                            "attnamelist",
                                            "attrib",
                                            "retstat",
                                            "label",
                                            "funcname",
                                            "varlist",
                                            "namelist",
                                            "explist",
                                            "exp",
                                            "prefixexp",
                                            "functioncall",
                                            "varOrExp",
                                            "var_",
                                            "varSuffix",
                                            "nameAndArgs",
                                            "args",
                                            "functiondef",
                                            "funcbody",
                                            "parlist",
                                            "tableconstructor",
                                            "fieldlist",
                                            "field",
                                            "fieldsep",
                                            "operatorOr",
                                            "operatorAnd",
                                            "operatorComparison",
                                            "operatorStrcat",
                                            "operatorAddSub",
                                            "operatorMulDivMod",
                                            "operatorBitwise",
                                            "operatorUnary",
                                            "operatorPower",
                                            "number",
                                            "string"};
    EXPECT_EQ(parser.getRuleNames(), rules);
    const antlr4::atn::ATN& atn = parser.getATN();
    EXPECT_EQ(atn.getNumberOfDecisions(), 40u);
    EXPECT_EQ(atn.states.size(), 440u);
    EXPECT_EQ(atn.ruleToStartState.size(), 37u);
}

TEST(LuaTables, VisitorOperations) {
    std::ifstream in(std::string(BRN_LUA_GENERATED_DIR) + "/LuaParserVisitor.h");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::string marker = "virtual antlrcpp::Any ";
    std::vector<std::string> names;
    for (size_t pos = s.find(marker); pos != std::string::npos; pos = s.find(marker, pos + 1)) {
        const size_t nameStart = pos + marker.size();
        const size_t paren = s.find("(LuaParser::", nameStart);
        if (paren == std::string::npos)
            continue;
        names.push_back(s.substr(nameStart, paren - nameStart));
    }
    ASSERT_EQ(names.size(), 51u);
    EXPECT_EQ(names.front(), "visitChunk");
    EXPECT_EQ(names[2], "visitEColon");
    EXPECT_EQ(names[16], "visitEDefLocalVar");
    EXPECT_EQ(names[25], "visitExp");
    EXPECT_EQ(names.back(), "visitString");
}

}  // namespace
