// The token stream that hides everything off the default channel from the
// parsers, over hand-made token lists.

#include <gtest/gtest.h>

#include "zorbel/RecognizerSupport.h"

namespace {

// Hiding goes by channel, not by type: TokenList puts every kSpace token on channel 1. The type
// matters only where a test filters by it, as in getTokens(0, 4, kName).
constexpr size_t kName = 5;
constexpr size_t kSpace = 6;

// A token list from a compact description: "a" a visible name, "_" a hidden
// blank, "#" a hidden comment; EOF appended.
struct TokenList {
    // The stream gets a pointer to this vector, so each test declares the list before the stream
    // and thereby destroys it after the stream.
    std::vector<std::unique_ptr<antlr4::Token>> tokens;

    explicit TokenList(const std::string& shape, bool withEof = true) {
        for (char c : shape) {
            auto t = std::make_unique<antlr4::CommonToken>(c == 'a' ? kName : kSpace);
            if (c != 'a')
                t->setChannel(1);
            // A visible token's text carries its own position, because size() is read before the
            // push: "a_#a" gives "x0", " ", "--c", "x3".
            t->setText(c == 'a' ? std::string("x") + std::to_string(tokens.size()) : c == '#' ? "--c" : " ");
            tokens.push_back(std::move(t));
        }
        if (withEof) {
            // EOF stays on the default channel, so it counts as visible and ends a search over
            // hidden tokens.
            auto eof = std::make_unique<antlr4::CommonToken>(antlr4::Token::EOF);
            eof->setText("<EOF>");
            tokens.push_back(std::move(eof));
        }
        // No lexer numbers these tokens, and Pos and Positions read the index, so it must match
        // the place in the vector.
        for (size_t i = 0; i < tokens.size(); ++i)
            static_cast<antlr4::CommonToken*>(tokens[i].get())->setTokenIndex(i);
    }
};

// 999 stands for null and lies beyond the indexes of these short lists.
size_t Pos(antlr4::Token* t) { return t ? t->getTokenIndex() : size_t(999); }

std::string Positions(const std::vector<antlr4::Token*>& list) {
    std::string out;
    for (antlr4::Token* t : list)
        out += std::to_string(t->getTokenIndex()) + " ";
    return out;
}

TEST(TokenStream, StartsAtFirstTokenOffChannelOne) {
    const struct {
        const char* shape;
        // In "_#a_a" positions 0 and 1 are hidden, so the start is 2. With no visible name the
        // start is the EOF: 0 for "", 2 for "__".
        size_t first;
    } cases[] = {{"a", 0}, {"_#a_a", 2}, {"", 0}, {"__", 2}};
    for (const auto& c : cases) {
        TokenList list(c.shape);
        TTokenStream stream(nullptr, &list.tokens);
        EXPECT_EQ(stream.index(), c.first) << c.shape;
    }
}

TEST(TokenStream, OnlyWhiteSpaceIsEofAndCannotBeConsumed) {
    TokenList list("_#_");
    TTokenStream stream(nullptr, &list.tokens);
    EXPECT_EQ(stream.index(), 3u);
    EXPECT_EQ(stream.LA(1), antlr4::Token::EOF);
    EXPECT_EQ(stream.size(), 4u);
    // The message is checked as well as the type, hence the catch. FAIL ends the test if consume
    // returns normally.
    try {
        stream.consume();
        FAIL() << "consumed EOF";
    } catch (const antlr4::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "cannot consume EOF");
    }
    EXPECT_EQ(stream.index(), 3u);
}

TEST(TokenStream, LookAheadAndBehindSkipHiddenRuns) {
    TokenList list("a_#a__a_");  // visible at 0, 3, 6; EOF at 8
    TTokenStream stream(nullptr, &list.tokens);
    EXPECT_EQ(Pos(stream.LT(1)), 0u);
    EXPECT_EQ(Pos(stream.LT(2)), 3u);
    EXPECT_EQ(Pos(stream.LT(3)), 6u);
    // The fourth visible token is EOF, and looking further, as with 40, keeps answering it.
    EXPECT_EQ(Pos(stream.LT(4)), 8u);
    EXPECT_EQ(Pos(stream.LT(40)), 8u);
    EXPECT_EQ(stream.LT(0), nullptr);
    // Looking ahead has not moved the stream.
    EXPECT_EQ(stream.index(), 0u);
    EXPECT_EQ(stream.LT(-1), nullptr);
    stream.consume();
    EXPECT_EQ(stream.index(), 3u);
    EXPECT_EQ(Pos(stream.LT(-1)), 0u);
    EXPECT_EQ(Pos(stream.LB(1)), 0u);
    // Position 4 is hidden, so seek moves on to the next visible token, 6. A target past the end
    // stops at EOF, 8.
    stream.seek(4);
    EXPECT_EQ(stream.index(), 6u);
    stream.seek(100);
    EXPECT_EQ(stream.index(), 8u);
    stream.reset();
    EXPECT_EQ(stream.index(), 0u);
    EXPECT_EQ(stream.mark(), 0);
}

TEST(TokenStream, BackwardStepBelowTheStartLandsOnTheLastToken) {
    TokenList list("___a");
    TTokenStream stream(nullptr, &list.tokens);
    ASSERT_EQ(stream.index(), 3u);
    // Positions 2, 1 and 0 are all hidden, so the first step back ends at 0 although that token is
    // hidden too. The second step goes below 0 and answers 4, the EOF. Four steps from index 3
    // answer null.
    EXPECT_EQ(Pos(stream.LB(1)), 0u);
    EXPECT_EQ(Pos(stream.LB(2)), 4u);
    EXPECT_EQ(stream.LB(4), nullptr);
}

TEST(TokenStream, ConsumingTheLastTokenWithoutEofStaysOnIt) {
    TokenList list("a_a", false);
    TTokenStream stream(nullptr, &list.tokens);
    stream.consume();
    EXPECT_EQ(stream.index(), 2u);
    // Index 2 is the last token and no EOF follows, so the index does not move and nothing is
    // thrown.
    stream.consume();
    EXPECT_EQ(stream.index(), 2u);
}

TEST(TokenStream, Texts) {
    TokenList list("a_#a");
    TTokenStream stream(nullptr, &list.tokens);
    // Hidden tokens are part of the text, but the EOF's "<EOF>" is not.
    EXPECT_EQ(stream.getText(), "x0 --cx3");
    EXPECT_EQ(stream.getText(list.tokens[1].get(), list.tokens[3].get()), " --cx3");
    EXPECT_EQ(stream.getText(nullptr, list.tokens[3].get()), "");
    EXPECT_EQ(stream.getText(list.tokens[0].get(), nullptr), "");
    // The end is cut to the list, so 2 to 100 covers "--c" and "x3".
    EXPECT_EQ(stream.getText(antlr4::misc::Interval(size_t{2}, size_t{100})), "--cx3");
    EXPECT_EQ(stream.getText(antlr4::misc::Interval(INVALID_INDEX, size_t{2})), "");
}

TEST(TokenStream, TokenRanges) {
    TokenList list("a_#a");  // EOF at 4
    TTokenStream stream(nullptr, &list.tokens);
    // get with a range is cut at the end and leaves EOF out, while getTokens(1, 4) below includes
    // it.
    EXPECT_EQ(Positions(stream.get(1, 99)), "1 2 3 ");
    EXPECT_EQ(Positions(stream.getTokens()), "0 1 2 3 4 ");
    EXPECT_EQ(Positions(stream.getTokens(0, 4, kName)), "0 3 ");
    EXPECT_EQ(Positions(stream.getTokens(1, 4)), "1 2 3 4 ");
    EXPECT_EQ(Positions(stream.getTokens(3, 1)), "");
    EXPECT_EQ(Pos(stream.get(4)), 4u);
    // The list holds five tokens, 0 to 4, so 5 is the first bad index.
    EXPECT_THROW(stream.get(5), std::out_of_range);
}

TEST(TokenStream, HiddenNeighbours) {
    TokenList list("_a_#aa");  // EOF at 6
    TTokenStream stream(nullptr, &list.tokens);
    // The run ends before the next visible token, at 4.
    EXPECT_EQ(Positions(stream.getHiddenTokensToRight(1)), "2 3 ");
    EXPECT_EQ(Positions(stream.getHiddenTokensToRight(1, 1)), "2 3 ");
    EXPECT_EQ(Positions(stream.getHiddenTokensToRight(4)), "");
    EXPECT_EQ(Positions(stream.getHiddenTokensToRight(6)), "");
    EXPECT_EQ(Positions(stream.getHiddenTokensToLeft(4)), "2 3 ");
    EXPECT_EQ(Positions(stream.getHiddenTokensToLeft(5)), "");
    // The token at position 0 is never part of the answer.
    EXPECT_EQ(Positions(stream.getHiddenTokensToLeft(1)), "");
    EXPECT_EQ(Positions(stream.getHiddenTokensToLeft(0)), "");
    // A range whose start lies after its end is empty.
    EXPECT_EQ(Positions(stream.filterForChannel(2, 1, -1)), "");
}

}  // namespace
