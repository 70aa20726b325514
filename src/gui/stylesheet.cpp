// The style-sheet dialect: parsing, shorthand expansion, the name index,
// matching DOM paths, text forms and the colour formulas.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/colorconv.h"
#include "gui/skinmanager.h"

CSSParser cssStylesheet;
// Merged attributes per DOM path, grouped by PathKey. Different paths can share a key, so an entry
// keeps its full path and a lookup compares it before using the attributes.
std::unordered_map<int32_t, std::vector<std::pair<std::vector<CSSParser::selector>, std::vector<CSSParser::attribute>>>>
    attribCache;

namespace {

// The position in this table is the AttribName value, so entries can't be moved without changing
// the enum. Positions 35 and 36 have no name, and ParseAttribName steps over them.
const char* const kNames[] = {"",
                              "background",
                              "background_image",
                              "background_repeat",
                              "background_color",
                              "border_top",
                              "border_left",
                              "border_bottom",
                              "border_right",
                              "border",
                              "border_radius",
                              "right",
                              "top",
                              "left",
                              "bottom",
                              "padding_left",
                              "padding_right",
                              "padding_top",
                              "padding_bottom",
                              "padding",
                              "margin_left",
                              "margin_right",
                              "margin_top",
                              "margin_bottom",
                              "margin",
                              "width",
                              "height",
                              "color",
                              "font_family",
                              "font_size",
                              "opacity",
                              "ninerect",
                              "line_height",
                              "text_background_color",
                              "min_height",
                              "",
                              "",
                              "image_color",
                              "color_formula_v"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The longest leading decimal number of s (no "inf" or "nan"); 0 when none.
double leadingNumber(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    const size_t digitsStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
    }
    if (i == digitsStart || (i == digitsStart + 1 && s[digitsStart] == '.'))
        return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent counts only when a digit follows it: "2e3" is 2000, while "2em" stops after
        // the 2.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            i = j;
        }
    }
    const char* b = s.data();
    if (*b == '+')
        ++b;
    double v = 0;
    const auto r = std::from_chars(b, s.data() + i, v);
    if (r.ec == std::errc::result_out_of_range)
        v = (s[0] == '-') ? -HUGE_VAL : HUGE_VAL;
    // The result is kept finite: 1e999 is too large for a double and ends up as 1e30, and a
    // negative one as -1e30.
    if (!std::isfinite(v))
        v = v < 0 ? -1e30 : 1e30;
    return v;
}

// Keeps one entry per attribute type: a later attribute takes the place of the earlier one, so the
// order of the calls decides the winner. Custom attributes share one type and differ by the name
// in their values, so they are always appended.
void mergePtr(std::vector<CSSParser::attribute*>& list, CSSParser::attribute* a) {
    if (a->type != CSSParser::attrCustom)
        for (CSSParser::attribute*& e : list)
            if (e->type == a->type) {
                e = a;
                return;
            }
    list.push_back(a);
}

void mergeValue(std::vector<CSSParser::attribute>& list, const CSSParser::attribute& a) {
    if (a.type != CSSParser::attrCustom)
        for (CSSParser::attribute& e : list)
            if (e.type == a.type) {
                e.values = a.values;
                return;
            }
    list.push_back(a);
}

// A chain that starts with "*" fits every path, whatever selectors follow the star.
bool chainApplies(const CSSParser::chain& c, const std::vector<CSSParser::selector>& path) {
    return (!c.empty() && c[0].name == "*") || CSSParser::SelectorAppliesParent(path, c);
}

// The path's own name, or the one before a final "glyph".
const std::string& lastName(const std::vector<CSSParser::selector>& path) {
    static const std::string empty;
    if (path.empty())
        return empty;
    // finish files glyph rules under the parent's name, so the same name has to be looked up here.
    // The path panel, checkbox, glyph gives "checkbox".
    if (path.back().name == "glyph" && path.size() >= 2)
        return path[path.size() - 2].name;
    return path.back().name;
}

}  // namespace

const char* GetAttribName(CSSParser::AttribName id) {
    if (id < 1 || id > 38)
        return "";
    return kNames[id];
}

// Within a rule the last attribute of a type wins. The list gets pointers into r, which hold only
// while its attributes stay in place.
void ApplyRule(std::vector<CSSParser::attribute*>* list, CSSParser::rule& r) {
    for (CSSParser::attribute& a : r.attributes)
        mergePtr(*list, &a);
}

// ------------------------------------------------------------------ lexing

std::string CSSParser::NextName(const char*& cursor) {
    const char* b = cursor;
    while (isNameChar(*cursor))
        ++cursor;
    return std::string(b, cursor);
}

std::string CSSParser::ToNext(const char*& cursor, char stop) {
    const char* b = cursor;
    while (*cursor && *cursor != stop)
        ++cursor;
    return std::string(b, cursor);
}

void CSSParser::SkipSpace(const char*& cursor) {
    while (isSpace(*cursor))
        ++cursor;
}

void CSSParser::SkipComment(const char*& cursor) {
    // The search for "*/" starts at the opening "*", so "/*/" is complete.
    const char* p = cursor;
    if (*p == '/')
        ++p;
    const char* end = std::strstr(p, "*/");
    cursor = end ? end + 2 : p + std::strlen(p);
}

// Tells a nested rule from a declaration by the terminator that comes first: "b:hover {" meets
// '{', "width: 5px;" meets ';'. A colon alone could not tell them apart. The cursor does not move.
bool CSSParser::NextIsRule(const char*& cursor) {
    for (const char* p = cursor; *p; ++p) {
        if (*p == '{')
            return true;
        if (*p == ';' || *p == '}')
            return false;
    }
    return false;
}

CSSParser::AttribName CSSParser::ParseAttribName(const std::string& name) {
    std::string n = name;
    int replaced = 0;
    for (char& c : n)
        if (c == '-' && replaced < 2) {
            c = '_';
            ++replaced;
        }
    for (int i = 1; i <= 38; ++i)
        if (i != 35 && i != 36 && n == kNames[i])
            return AttribName(i);
    return attrNone;
}

int32_t CSSParser::ParsePclass(const std::string& name) {
    if (name.empty())
        return 0;
    // Only the first letter is made upper case, so "hover" and "Hover" both give 2, while "HOVER"
    // gives 0, the same as no state.
    std::string n = name;
    if (n[0] >= 'a' && n[0] <= 'z')
        n[0] = char(n[0] - 'a' + 'A');
    if (n == "Checked")
        return 1;
    if (n == "Hover")
        return 2;
    if (n == "Down")
        return 3;
    if (n == "Disabled")
        return 4;
    if (n == "Active")
        return 5;
    return 0;
}

// Turns a property value into expressions, choosing by the first character of each token. target
// is the list being filled: out, or the arguments of a gradient until a ')'. While target points
// into a gradient nothing is added to out, so out can't reallocate and leave it dangling.
std::vector<CSSParser::expression> CSSParser::ParseAttrib(const std::string& value) {
    std::vector<expression> out;
    std::vector<expression>* target = &out;
    const char* p = value.c_str();
    SkipSpace(p);
    while (*p) {
        const char c = *p;
        if (c == '#') {
            ++p;
            std::string s = "#" + NextName(p);
            if (s.size() == 4)
                s = std::string("#") + s[1] + s[1] + s[2] + s[2] + s[3] + s[3];
            // The hex pairs are read back to front so that red lands in the lowest byte: #1a2b3c
            // is read as 3c2b1a and becomes 0xFF3C2B1A. Six digits get full alpha; with eight, the
            // last pair is the alpha and goes on top. Other lengths add nothing.
            if (s.size() == 7 || s.size() == 9) {
                std::string ordered = s.size() == 9 ? s.substr(7, 2) : std::string();
                ordered += s.substr(5, 2) + s.substr(3, 2) + s.substr(1, 2);
                unsigned v = 0;
                for (char h : ordered) {
                    if (!isHex(h))
                        break;
                    v = v * 16 + unsigned(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                expression e;
                e.kind = exColour;
                e.colour = s.size() == 7 ? (0xFF000000u | v) : v;
                target->push_back(e);
            }
        } else if (c == ')') {
            ++p;
            target = &out;
        } else if (c == ',') {
            ++p;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::string tok = NextName(p);
            if (tok.empty()) {
                ++p;  // a lone sign character that NextName would not take
                continue;
            }
            // Cuts the unit off: "12px" becomes "12".
            if (tok.size() >= 2 && tok.back() == 'x')
                tok.resize(tok.size() - 2);
            expression e;
            e.kind = exLength;
            e.number = leadingNumber(tok);
            target->push_back(e);
        } else {
            const std::string name = NextName(p);
            expression e;
            if (name == "url") {
                if (*p)
                    ++p;
                e.kind = exUrl;
                e.text = ToNext(p, ')');
                target->push_back(e);
            } else if (name == "solid") {
                e.kind = exSolid;
                target->push_back(e);
            } else if (name == "linear-gradient") {
                if (*p)
                    ++p;
                e.kind = exGradient;
                target->push_back(e);
                target = &target->back().arguments;
            } else if (name == "no-repeat" || name == "repeat-x" || name == "repeat-y" || name == "repeat" ||
                       name == "none" || name == "transparent") {
                e.kind = name == "no-repeat"  ? exNoRepeat
                         : name == "repeat-x" ? exRepeatX
                         : name == "repeat-y" ? exRepeatY
                         : name == "repeat"   ? exRepeat
                         : name == "none"     ? exNone
                                              : exTransparent;
                target->push_back(e);
            } else {
                // The tests look at the whole value, not the current word, because these forms are
                // kept as raw text. For "calc(1 + 2)", 11 characters long, substr(5, 5) leaves "1
                // + 2". Other unknown words, such as a font name, store the whole value as text.
                // The value is then used up, so the loop ends.
                if (value.rfind("calc(", 0) == 0) {
                    e.kind = exCalc;
                    e.text = value.size() > 5 ? value.substr(5, value.size() - 6) : std::string();
                } else if (value.rfind("var(", 0) == 0) {
                    e.kind = exVar;
                    e.text = value.size() > 4 ? value.substr(4, value.size() - 5) : std::string();
                } else {
                    e.kind = exText;
                    e.text = value;
                }
                target->push_back(e);
                break;
            }
        }
        SkipSpace(p);
    }
    return out;
}

// ------------------------------------------------------------------ parsing

void CSSParser::Clear() {
    rules.clear();
    index.clear();
    problems.clear();
    problemCount = 0;
    // CssStates objects point to attributes inside the rules just dropped. GetAllStates stamps
    // them with the generation, so a changed number marks the older ones as stale.
    ++generation;
}

// Appends the rules of text to those already held. In "a b:hover, c { width: 5px; }" the name a
// opens a rule, b extends its chain, hover sets state 2 on b, the comma starts a second chain with
// c, and the block turns width and its value into one attribute. Bad input is noted as a problem
// and reading goes on, except after a NUL.
void CSSParser::parse(const std::string& text) {
    enum State { ExpectRule, AfterComma, AfterName, InPseudo, InBlock, InValue, NestedRule };
    const size_t firstRule = rules.size();
    const char* const start = text.c_str();
    const char* const end = start + text.size();
    const char* p = start;
    // Lines are counted as the position moves on (it only moves forward).
    const char* counted = start;
    int line = 1;
    auto problem = [&](const std::string& what) {
        for (; counted < p && counted < end; ++counted)
            if (*counted == '\n')
                ++line;
        ++problemCount;
        if (problems.size() < kKeptProblems)
            problems.push_back({line, what});
    };
    // NextIsRule's answer holds for every position before the terminator it found.
    const char* ruleScanEnd = nullptr;
    bool ruleScanAnswer = false;
    auto nextIsRule = [&]() {
        if (ruleScanEnd && p < ruleScanEnd)
            return ruleScanAnswer;
        const char* q = p;
        while (q < end && *q != '{' && *q != ';' && *q != '}')
            ++q;
        ruleScanAnswer = q < end && *q == '{';
        ruleScanEnd = q;
        return ruleScanAnswer;
    };
    // Skips a block whose "{" is ahead, up to its matching "}" (or the end).
    auto skipBlock = [&]() {
        int depth = 0;
        while (p < end) {
            // Braces inside comments must not count, or the block would seem to end in the wrong
            // place.
            if (*p == '/' && p[1] == '*') {
                SkipComment(p);
                continue;
            }
            if (*p == '{')
                ++depth;
            else if (*p == '}' && --depth <= 0) {
                ++p;
                return;
            }
            ++p;
        }
    };
    State state = ExpectRule;
    // The rule being filled is held as an index, -1 for none, because adding a rule can reallocate
    // the vector and break a pointer. The stack holds the enclosing rules the same way.
    long current = -1;
    std::vector<long> stack;
    // Each rule gets a chain when it is created, so front() is valid. The chain is returned as a
    // copy, since NestedRule then adds a rule and a reference could dangle.
    auto firstChain = [&](long r) -> chain { return rules[size_t(r)].chains.front(); };
    SkipSpace(p);
    while (p < end) {
        const char c = *p;
        // The helpers take a NUL for the end of the text and don't move past it, so going on could
        // loop without progress.
        if (c == '\0') {
            problem("a NUL character");
            break;
        }
        if (c == ',') {
            state = AfterComma;
            ++p;
        } else if (c == '/' && p[1] == '*') {
            SkipComment(p);
        } else if (c == ':' && state == InBlock) {
            state = InValue;
            ++p;
        } else if (c == ':' && state == AfterName) {
            state = InPseudo;
            ++p;
        } else if (c == ';' || c == '{') {
            state = InBlock;
            ++p;
        } else if (c == '}') {
            // With an empty stack a top-level rule has ended. Otherwise the enclosing rule is
            // taken up again, so declarations after a nested block still go to it.
            if (stack.empty()) {
                current = -1;
                state = ExpectRule;
            } else {
                current = stack.back();
                stack.pop_back();
                state = InBlock;
            }
            ++p;
        } else {
            switch (state) {
            case ExpectRule:
                if (c != '*' && !isNameChar(c)) {
                    problem(std::string("a stray character '") + c + "'");
                    ++p;
                    break;
                }
                rules.emplace_back();
                current = long(rules.size()) - 1;
                stack.clear();
                {
                    selector s;
                    if (c == '*') {
                        s.name = "*";
                        ++p;
                    } else {
                        s.name = NextName(p);
                    }
                    rules.back().chains.push_back({s});
                }
                state = AfterName;
                break;
            case AfterComma:
            case AfterName:
            case InPseudo: {
                if (!isNameChar(c) || current < 0) {
                    problem(std::string("a stray character '") + c + "'");
                    ++p;
                    break;
                }
                rule& r = rules[size_t(current)];
                const std::string name = NextName(p);
                if (state == AfterComma) {
                    // In a nested rule a chain after a comma also starts from the parent's first
                    // chain: "a { b, c { } }" gives the inner rule the chains a b and a c.
                    chain ch = stack.empty() ? chain() : firstChain(stack.back());
                    ch.push_back({name, 0});
                    r.chains.push_back(ch);
                } else if (state == AfterName) {
                    r.chains.back().push_back({name, 0});
                } else {
                    r.chains.back().back().state = ParsePclass(name);
                }
                state = AfterName;
                break;
            }
            case InBlock:
                if (current < 0) {
                    // No rule is open here, for example after a stray ';'. When a '{' lies ahead,
                    // p stays put and the same character is read again as the start of a rule.
                    if (nextIsRule()) {
                        state = ExpectRule;
                        break;
                    }
                    problem("a declaration outside a rule");
                    while (p < end && *p != ';' && *p != '}')
                        ++p;
                    break;
                }
                if (nextIsRule()) {
                    if (stack.size() >= kMaxNesting) {
                        problem("rules nested deeper than 32");
                        skipBlock();
                        break;
                    }
                    stack.push_back(current);
                    state = NestedRule;
                    break;
                }
                if (!isNameChar(c)) {
                    problem(std::string("a stray character '") + c + "'");
                    ++p;
                    break;
                }
                {
                    const std::string name = NextName(p);
                    attribute a;
                    a.type = ParseAttribName(name);
                    if (a.type == attrNone) {
                        // An unknown property is kept as custom, with its name as the first value:
                        // "my-prop: 5px;" is stored as the text my-prop followed by the length 5.
                        a.type = attrCustom;
                        expression e;
                        e.kind = exText;
                        e.text = name;
                        a.values.push_back(e);
                    }
                    rules[size_t(current)].attributes.push_back(std::move(a));
                }
                break;
            case InValue: {
                // The value is taken raw up to the ';', so the commas of a gradient don't change
                // the state. Its expressions go to the attribute opened last.
                const std::string v = ToNext(p, ';');
                if (current < 0 || rules[size_t(current)].attributes.empty()) {
                    problem("a value without a property");
                    break;
                }
                std::vector<expression> ex = ParseAttrib(v);
                std::vector<expression>& to = rules[size_t(current)].attributes.back().values;
                to.insert(to.end(), ex.begin(), ex.end());
                break;
            }
            case NestedRule: {
                const chain parentChain = firstChain(stack.back());
                rules.emplace_back();
                current = long(rules.size()) - 1;
                // Starting from the parent's chain in state AfterName covers both nested forms:
                // inside a, "b {" extends the chain to a b, while "&:hover {" sets the state of
                // its last selector and gives a:hover.
                rules.back().chains.push_back(parentChain);
                if (c == '&')
                    ++p;
                state = AfterName;
                break;
            }
            }
        }
        SkipSpace(p);
    }
    finish(firstRule);
}

// Replaces shorthands by their single attributes and files the rules in the index. It starts at
// firstRule because the rules of earlier parse calls are already filed.
void CSSParser::finish(size_t firstRule) {
    for (size_t ri = firstRule; ri < rules.size(); ++ri) {
        std::vector<attribute>& at = rules[ri].attributes;
        for (size_t i = 0; i < at.size();) {
            const AttribName t = at[i].type;
            std::vector<attribute> made;  // in the order they are made
            bool removeSelf = false;
            if (t == attrBackground) {
                for (const expression& e : at[i].values) {
                    auto make = [&](AttribName id) {
                        attribute a;
                        a.type = id;
                        a.values.push_back(e);
                        made.push_back(std::move(a));
                    };
                    if (e.kind == exColour)
                        make(attrBackgroundColor);
                    else if (e.kind == exGradient)
                        make(attrBackgroundImage);
                    else if (e.kind == exUrl || e.kind == exTransparent) {
                        make(attrBackgroundImage);
                        make(attrBackgroundColor);
                    } else if (e.kind == exRepeat)
                        make(attrBackgroundRepeat);
                }
                removeSelf = true;
            } else if (t == attrBorder || t == attrPadding || t == attrMargin) {
                const AttribName first = t == attrBorder    ? attrBorderLeft
                                         : t == attrPadding ? attrPaddingLeft
                                                            : attrMarginLeft;
                // Padding and margin ids run left, right, top, so adding 1 and 2 finds the next
                // sides. Border ids are ordered differently and are named one by one. Each side
                // gets the full value list, and the shorthand itself becomes the bottom side.
                const AttribName ids[3] = {first, t == attrBorder ? attrBorderRight : AttribName(first + 1),
                                           t == attrBorder ? attrBorderTop : AttribName(first + 2)};
                for (AttribName id : ids) {
                    attribute a;
                    a.type = id;
                    a.values = at[i].values;
                    made.push_back(std::move(a));
                }
                at[i].type = t == attrBorder    ? attrBorderBottom
                             : t == attrPadding ? attrPaddingBottom
                                                : attrMarginBottom;
            } else {
                ++i;
                continue;
            }
            // Each insertion goes right after the shorthand, before the earlier ones.
            std::reverse(made.begin(), made.end());
            // For "padding: 5px" the list now reads bottom, top, right, left, each with the length
            // 5. For a background with two colours, the first one written comes last and so wins
            // when the attributes are merged.
            const size_t n = made.size();
            at.insert(at.begin() + long(i) + 1, std::make_move_iterator(made.begin()),
                      std::make_move_iterator(made.end()));
            if (removeSelf) {
                at.erase(at.begin() + long(i));
                i += n;
            } else {
                i += n + 1;
            }
        }
        for (const chain& ch : rules[ri].chains) {
            if (ch.empty())
                continue;
            // Rules are looked up by the last name of a chain. A final glyph goes under its parent
            // instead, so "checkbox glyph" is found together with the rules for checkbox.
            std::string key = ch.back().name;
            if (key == "glyph") {
                if (ch.size() < 2) {
                    ++problemCount;
                    if (problems.size() < kKeptProblems)
                        problems.push_back({0, "a \"glyph\" selector without a parent"});
                    continue;
                }
                key = ch[ch.size() - 2].name;
            }
            std::vector<uint32_t>& l = index[key];
            // Rules are visited in rising order, so comparing with the last entry is enough to
            // keep a rule with several chains for one name from being listed twice. The rising
            // order also lets later rules win in a merge.
            if (l.empty() || l.back() != uint32_t(ri))
                l.push_back(uint32_t(ri));
        }
    }
}

// ------------------------------------------------------------------ matching

const std::vector<uint32_t>* CSSParser::listed(const std::string& name) const {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &it->second;
}

// Compares whole chains: same length, same names. State 0 in b accepts any state in a, but not the
// other way round: a plain button in a does not match button:hover in b.
bool CSSParser::SelectorApplies(const chain& a, const chain& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || (b[i].state != 0 && b[i].state != a[i].state))
            return false;
    return true;
}

namespace {
// Walks the path from the root, advancing along the chain at each element
// the chain's next selector names; the number of selectors matched, or -1
// when the chain ran out before the path did.
long walkChain(const std::vector<CSSParser::selector>& path, const CSSParser::chain& c, bool testState) {
    // Since running out early is a failure, the chain's last selector has to match the path's last
    // element. For the path root, panel, button the chain "panel button" gives 2, while "panel"
    // gives -1 on reaching button.
    size_t pos = 0;
    for (const CSSParser::selector& e : path) {
        if (pos >= c.size())
            return -1;
        if (c[pos].name == e.name && (!testState || c[pos].state == 0 || c[pos].state == e.state))
            ++pos;
    }
    return long(pos);
}
}  // namespace

bool CSSParser::SelectorAppliesParent(const std::vector<selector>& path, const chain& c) {
    if (path.empty())
        return c.empty();
    return walkChain(path, c, true) == long(c.size());
}

// Ignores states, because GetAllStates sorts the rules by state itself. A chain whose only
// unmatched selector is a final glyph passes too: the path checkbox accepts "checkbox glyph" with
// 1 of 2 selectors matched.
bool CSSParser::SelectorAppliesOnlyParent(const std::vector<selector>& path, const chain& c) {
    if (path.empty())
        return c.empty();
    const long pos = walkChain(path, c, false);
    if (pos < 0)
        return false;
    if (size_t(pos) == c.size())
        return true;
    return size_t(pos) + 1 == c.size() && (c.back().name == "glyph" || c.back().name == "glyph2");
}

// Collects the attributes of one element for its states; the caller owns the returned object. List
// 0 is the base, 1 down, 2 disabled, 3 hover, 4 active, and 5 to 7 take the glyph rules. The "*"
// rules come first, then those listed under the path's first name, then the element's own, so own
// rules replace the others. The pointers lead into rules and are good only as long as those are.
CssStates* CSSParser::GetAllStates(const std::vector<selector>& path) {
    CssStates* s = new CssStates;
    s->generation = generation;
    if (const std::vector<uint32_t>* star = listed("*"))
        for (uint32_t ri : *star) {
            rule& r = rules[ri];
            for (const chain& c : r.chains)
                if (chainApplies(c, path)) {
                    ApplyRule(&s->lists[0], r);
                    break;
                }
        }
    if (path.empty())
        return s;
    if (const std::vector<uint32_t>* skin = listed(path.front().name))
        for (uint32_t ri : *skin)
            ApplyRule(&s->lists[0], rules[ri]);
    if (const std::vector<uint32_t>* own = listed(path.back().name))
        for (uint32_t ri : *own) {
            rule& r = rules[ri];
            const chain* hit = nullptr;
            for (const chain& c : r.chains)
                if ((!c.empty() && c[0].name == "*") || SelectorAppliesOnlyParent(path, c)) {
                    hit = &c;
                    break;
                }
            if (!hit || hit->empty())
                continue;
            const selector& last = hit->back();
            if (last.name == "glyph") {
                ApplyRule(&s->lists[last.state == 1 ? 6 : 5], r);
            } else if (last.name == "glyph2") {
                ApplyRule(&s->lists[7], r);
            } else {
                switch (last.state) {
                case 2: ApplyRule(&s->lists[3], r); break;
                case 3: ApplyRule(&s->lists[1], r); break;
                case 4: ApplyRule(&s->lists[2], r); break;
                case 5: ApplyRule(&s->lists[4], r); break;
                default:
                    // A plain rule goes into the state lists as well, so that source order decides
                    // between it and a state rule: when b:hover sets a colour and a later plain b
                    // sets it again, the hover entry is replaced too.
                    for (int l : {3, 1, 2, 4, 0})
                        ApplyRule(&s->lists[l], r);
                }
            }
        }
    // Drops from the state lists what the base also holds, compared by pointer, so only
    // differences remain. When a plain b sets width and colour and a later b:hover sets colour,
    // the hover list keeps just the second colour.
    for (int l : {3, 1, 2, 4}) {
        std::vector<attribute*>& v = s->lists[l];
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](attribute* a) {
                                   return std::find(s->lists[0].begin(), s->lists[0].end(), a) != s->lists[0].end();
                               }),
                v.end());
    }
    return s;
}

namespace {
template <class List, class Merge>
void appendExtra(CSSParser& p, List& list, std::vector<CSSParser::selector>& path, const std::string& extra,
                 Merge merge) {
    if (path.empty())
        return;
    // The element's name is swapped for extra in the caller's path and put back at the end, so
    // chains match as though the element had that name, without a copy of the path. Before a final
    // glyph, the parent's name is swapped.
    size_t at = path.size() - 1;
    if (path[at].name == "glyph" && at > 0)
        --at;
    const std::string saved = path[at].name;
    path[at].name = extra;
    auto it = p.index.find(extra);
    if (it != p.index.end())
        for (uint32_t ri : it->second) {
            CSSParser::rule& r = p.rules[ri];
            for (const CSSParser::chain& c : r.chains)
                if (chainApplies(c, path)) {
                    for (CSSParser::attribute& a : r.attributes)
                        merge(list, a);
                    break;
                }
        }
    path[at].name = saved;
}
}  // namespace

void CSSParser::AppendSelector(std::vector<attribute*>& list, std::vector<selector>& path, const std::string& extra) {
    appendExtra(*this, list, path, extra, [](std::vector<attribute*>& l, attribute& a) { mergePtr(l, &a); });
}

void CSSParser::AppendSelector(std::vector<attribute>& list, std::vector<selector>& path, const std::string& extra) {
    appendExtra(*this, list, path, extra, [](std::vector<attribute>& l, attribute& a) { mergeValue(l, a); });
}

// Takes the rules written for exactly this selector text: "panel button:hover" finds rules for
// "panel button" and "panel button:hover", but not for "button". All rules are tried in source
// order without the index, and later ones win.
void CSSParser::AppendSelector(std::vector<attribute>& list, const std::string& text) {
    chain want;
    const char* p = text.c_str();
    SkipSpace(p);
    while (*p) {
        const std::string name = NextName(p);
        if (name.empty()) {
            ++p;
            SkipSpace(p);
            continue;
        }
        selector s{name, 0};
        if (*p == ':') {
            ++p;
            s.state = ParsePclass(NextName(p));
        }
        want.push_back(s);
        SkipSpace(p);
    }
    for (rule& r : rules)
        for (const chain& c : r.chains)
            if (SelectorApplies(want, c)) {
                for (attribute& a : r.attributes)
                    mergeValue(list, a);
                break;
            }
}

std::vector<CSSParser::attribute>* CSSParser::ApplyToSelector(const std::string& text) {
    // The list is shared by the calls of this overload and cleared by the next one, so a caller
    // has to copy what it wants to keep.
    static std::vector<attribute> result;
    result.clear();
    AppendSelector(result, text);
    return &result;
}

std::vector<CSSParser::attribute>* CSSParser::ApplyToSelectors(const std::string& a, const std::string& b) {
    static std::vector<attribute> result;
    result.clear();
    AppendSelector(result, a);
    // b comes second, so its values replace those of a. Merging equal texts twice would only
    // double the custom attributes.
    if (b != a)
        AppendSelector(result, b);
    return &result;
}

// Mixes in the number of selectors and, for each, the name's length, its first two characters and
// the state. The key is not unique: "button" and "bullet" with equal states give the same one,
// which is why the cache also compares paths.
int32_t CSSParser::PathKey(const std::vector<selector>& path) {
    // 32-bit wrapping arithmetic with arithmetic right shifts.
    auto mul = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); };
    auto add = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); };
    int32_t h = int32_t(path.size());
    for (const selector& s : path) {
        h = mul(h, 1025);
        h ^= h >> 6;
        const int32_t L = int32_t(s.name.size());
        // Only names of three or more characters add this part: "box" gives (98 + 111) * 256 =
        // 53504. The signed casts give the same key where plain char is unsigned.
        const int32_t P =
            L >= 3
                ? mul(int32_t(static_cast<signed char>(s.name[0])) + int32_t(static_cast<signed char>(s.name[1])), 256)
                : 0;
        h = mul(add(add(h, L), P), 1025);
        h ^= h >> 6;
        h = add(h, s.state);
    }
    h = mul(h, 9);
    h ^= h >> 11;
    h = mul(h, 32769);
    return h;
}

namespace {
bool samePath(const std::vector<CSSParser::selector>& a, const std::vector<CSSParser::selector>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].state != b[i].state)
            return false;
    return true;
}
}  // namespace

// Calls f once for each rule that fits, with its first fitting chain. The "*" rules come first and
// the element's own second, so own rules win in a merge.
void CSSParser::forApplying(const std::vector<selector>& path,
                            const std::function<void(rule&, const chain&, bool own)>& f) {
    for (int pass = 0; pass < 2; ++pass)
        if (const std::vector<uint32_t>* l = listed(pass == 0 ? std::string("*") : lastName(path)))
            for (uint32_t ri : *l)
                for (const chain& c : rules[ri].chains)
                    if (chainApplies(c, path)) {
                        f(rules[ri], c, pass == 1);
                        break;
                    }
}

// A known path returns its cached entry; a new one is merged, stored as a copy and returned as the
// static list. Use either pointer before the next call: the static list can be refilled, and a new
// entry can reallocate the bucket.
std::vector<CSSParser::attribute>* CSSParser::ApplyToSelectors(const std::vector<selector>& path) {
    static std::vector<attribute> result;
    const int32_t key = PathKey(path);
    auto& bucket = attribCache[key];
    for (auto& entry : bucket)
        if (samePath(entry.first, path))
            return &entry.second;
    result.clear();
    forApplying(path, [](rule& r, const chain&, bool) {
        for (attribute& a : r.attributes)
            mergeValue(result, a);
    });
    bucket.emplace_back(path, result);
    return &result;
}

std::string CSSParser::selector::ToString() const {
    // The positions are the numbers ParsePclass returns, so the two have to change together.
    static const char* const forms[] = {"", ":checked", ":hover", ":down", ":disabled", ":active"};
    return name + (state >= 0 && state <= 5 ? forms[state] : "");
}

std::string CSSParser::attribute::ToString() const {
    std::string s = GetAttribName(type);
    s += ":";
    char buf[64];
    for (const expression& e : values) {
        switch (e.kind) {
        case exLength:
            std::snprintf(buf, sizeof buf, " %.0gpx", e.number);
            s += buf;
            break;
        case exColour:
            // Prints the stored number, alpha and blue first, so #1a2b3c comes out as #ff3c2b1a.
            std::snprintf(buf, sizeof buf, " #%06x", e.colour);
            s += buf;
            break;
        case exSolid: s += " solid"; break;
        case exGradient: s += " linear-gradient()"; break;
        case exUrl: s += " url(" + e.text + ")"; break;
        case exNoRepeat: s += " no-repeat"; break;
        case exRepeatX: s += " repeat-x"; break;
        case exRepeatY: s += " repeat-y"; break;
        case exRepeat: s += " repeat"; break;
        case exTransparent: s += " transparent"; break;
        case exText: s += e.text; break;
        default: break;
        }
    }
    return s + ";";
}

// Uses forApplying like ApplyToSelectors, so the rules appear in the order they are merged. The
// attributes of the element's own rules are indented.
std::string CSSParser::DebugInfo(const std::vector<selector>& path) {
    std::string out;
    forApplying(path, [&](rule& r, const chain& c, bool second) {
        for (const selector& s : c)
            out += s.ToString() + " ";
        out += second ? "\n{\n" : "{\n";
        for (const attribute& a : r.attributes)
            out += (second ? "  " : "") + a.ToString() + "\n";
        out += "}\n";
    });
    return out;
}

// ------------------------------------------------------------------ colour formulas

void ParseColorFunc(std::vector<ColorOp>& steps, const std::string& text) {
    // A number becomes a step with op 0, an operator or variable a step with its character: "v+20"
    // gives v, +, 20. A sign is an operator of its own, so numbers are never negative. Other
    // characters, such as spaces, are dropped.
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // strchr also finds the terminating NUL, so c itself is tested to keep a NUL from becoming
        // a step.
        if (std::strchr("()+-:<>?sv|", c) && c) {
            steps.push_back({0, c});
            ++i;
        } else if (c >= '0' && c <= '9') {
            // Numbers saturate instead of overflowing.
            int64_t v = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
                ++i;
            }
            steps.push_back({int32_t(v), 0});
        } else {
            ++i;
        }
    }
}

// Lets the steps change the value part of the colour and keeps hue and saturation. acc is the
// working number; only + and - write value. In "s<10?v+20:v-5" with s at 4, the test sets acc to
// 1, v+20 sets value and ':' ends the run. With s at 50, acc is 0 and the run jumps past ':' to
// v-5.
int ApplyFunc(int colour, const std::vector<ColorOp>& steps) {
    float h = 0, s = 0, v = 0;
    RGBToHSV(float(colour & 0xFF), float((colour >> 8) & 0xFF), float((colour >> 16) & 0xFF), &h, &s, &v);
    double acc = 0, value = v;
    const size_t n = steps.size();
    size_t i = 0;
    // Goes on after the next step `op`; stops the formula when there is none.
    auto jumpPast = [&](char op) {
        size_t j = i + 1;
        while (j < n && steps[j].op != op)
            ++j;
        // i is left on the step found, and the loop's own ++i moves past it.
        i = j >= n ? n : j;
        return j < n;
    };
    for (; i < n; ++i) {
        const ColorOp& st = steps[i];
        const bool hasNext = i + 1 < n;
        switch (st.op) {
        case 0: acc = st.value; break;
        case 's': acc = s; break;
        case 'v': acc = value; break;
        case '+':
        case '-': {
            if (!hasNext)
                break;
            const double operand = steps[i + 1].op == 'v' ? value : steps[i + 1].value;
            ++i;
            // Both are set so that "v+20-5" goes on from the sum.
            value = st.op == '+' ? acc + operand : acc - operand;
            acc = value;
            break;
        }
        case '<':
        case '>':
            if (!hasNext)
                break;
            acc = (st.op == '<' ? acc < steps[i + 1].value : acc > steps[i + 1].value) ? 1 : 0;
            ++i;
            break;
        case '?':
            if (acc == 0)
                jumpPast(':');
            break;
        case ':': i = n; break;
        // Works as a gate: a false test ends the formula with value as it is, a true one lets the
        // following steps run.
        case '(':
            if (acc == 0)
                i = n;
            break;
        case '|':
            // A short-cut "or": in "s<10|v>200(v+20)" a true first test goes straight past the
            // '(', while a false one lets the second test set acc for the gate. With no '(' ahead,
            // the formula ends.
            if (acc == 1 && jumpPast('('))
                acc = 1;
            break;
        default: break;
        }
        if (i >= n)
            break;
    }
    float r = 0, g = 0, b = 0;
    const double clamped = std::max(-1e9, std::min(1e9, value));
    HSVToRGB(&r, &g, &b, h, s, float(clamped));
    auto channel = [](float f) -> unsigned {
        if (!std::isfinite(f))
            return 0;
        const double t = std::trunc(double(f));
        // Channels wrap instead of being clamped: 260 becomes 4 and -1 becomes 255. The wrap is
        // done before the cast because converting an out-of-range floating-point number to
        // unsigned is undefined.
        double m = std::fmod(t, 256.0);
        if (m < 0)
            m += 256.0;
        return unsigned(m);
    };
    // Red goes back to the lowest byte. Alpha is set to 255 whatever the input had.
    return int(0xFF000000u | channel(b) << 16 | channel(g) << 8 | channel(r));
}
