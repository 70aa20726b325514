/*
 * Holds two functions to what RapidXML does with the same element: XmlParsePlainElement, which
 * builds the nodes or declines with a null pointer, and XmlElementEnd, which finds where an
 * element stops in a longer text. In the table tests byRapidXml gives the expected result, and
 * shape turns node trees into strings that can be compared. Parsing writes into the text, so each
 * parser gets its own copy, and what it leaves there is compared too. A declined element must stay
 * untouched, because RapidXML is to parse the same text afterwards.
 */
#include "files/xmlPlainElement.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>

namespace {

using Doc = rapidxml::xml_document<char>;
using Node = rapidxml::xml_node<char>;

// A node's subtree as text: names, attribute names and values, children;
// non-element children by their type and value.
std::string shape(const Node* n) {
    // Names and values are read with their sizes, so nothing here depends on a terminating zero in
    // the text. An element's own value is left out, as its text shows up as a child node: <a
    // x="1"><b/></a> gives "<a x=[1]><b></></>".
    if (n->type() != rapidxml::node_element)
        return "#" + std::to_string(n->type()) + "[" + std::string(n->value(), n->value_size()) + "]";
    std::string s = "<" + std::string(n->name(), n->name_size());
    for (const rapidxml::xml_attribute<char>* a = n->first_attribute(); a; a = a->next_attribute())
        s += " " + std::string(a->name(), a->name_size()) + "=[" + std::string(a->value(), a->value_size()) + "]";
    s += ">";
    for (const Node* c = n->first_node(); c; c = c->next_sibling())
        s += shape(c);
    return s + "</>";
}

// What RapidXML's parse of the element alone gives, as the project reader
// asks for it (end tags compared with their start tags): its shape and the
// text it leaves, or "error".
struct Parsed {
    std::string shape;
    std::string text;
};
Parsed byRapidXml(const std::string& element) {
    // RapidXML parses in place and its nodes point into this copy, so the shape has to be built
    // while both the copy and the document exist. The document carries its first memory pool
    // inside itself, hence the heap.
    std::string text = element;
    auto doc = std::make_unique<Doc>();
    try {
        // Without this flag RapidXML skips the names in end tags and would accept <a><b></c></a>.
        doc->parse<rapidxml::parse_validate_closing_tags>(text.data());
    } catch (const rapidxml::parse_error&) {
        // The copy may be partly rewritten when the parse fails, so the element as passed in is
        // returned.
        return {"error", element};
    }
    std::string s;
    for (const Node* n = doc->first_node(); n; n = n->next_sibling())
        s += shape(n);
    return {s, text};
}

// The plain forms parse into what RapidXML gives and leave the same text;
// every other form is left to RapidXML, the text untouched.
TEST(XmlPlainElement, ParsesThePlainFormsAsRapidXmlDoes) {
    struct Case {
        const char* what;
        std::string element;
        bool plain;
    };
    const std::string longName(40, 'n');
    const std::string longValue(70, 'v');
    const Case cases[] = {
        {"empty element", "<a/>", true},
        {"attributes in a row", "<Object name=\"o 1\" id=\"12\" order=\"-3\" lastModified=\"-1\" X=\"\"/>", true},
        {"children and white space", "<a x=\"1\">\r\n\t<b y=\"2\"/>\n  <c>\n</c>\t</a>", true},
        {"long runs of white space between children",
         "<a>\r\n\t\t\t \t\r\n\t\t\t\t\t\t\t\t\t\t<b/>" + std::string(40, ' ') + "\n<c/>\r\n" + std::string(17, '\t') +
             "</a>",
         true},
        {"space around the equals sign", "<a x = \"1\"\ty\n=\n\"2\" />", true},
        {"attributes without space between", "<a x=\"1\"y=\"2\"/>", true},
        {"long names and values", "<" + longName + " " + longName + "=\"" + longValue + "\">" + "</" + longName + ">",
         true},
        {"names with digits, dots, colons, dashes", "<T12 a.b=\"1\" c:d=\"2\" e-f=\"3\" g_4=\"<>/\"/>", true},
        {"an end tag that names another element", "<a><b></c></a>", false},
        {"an end tag that names another, behind complete attributes", "<a x=\"1\"><b y=\"2\" z=\"\"></c></a>", false},
        {"an end tag with space", "<a></a \t>", true},
        {"a long end tag name, space behind", "<a><" + longName + "></" + longName + "\r\n></a>", true},
        {"bytes above 0x7f", "<\xC3\xA9t\xC3\xA9 \xC3\xA0=\"\xE2\x82\xAC\"/>", true},
        {"a reference", "<a x=\"a&amp;b\"/>", false},
        {"single quotes", "<a x='1'/>", false},
        {"text", "<a>words</a>", false},
        {"text behind children with attributes", "<a x=\"1\" y = \"2\"><b z=\"3\"/><c w=\"4\" v=\"5\">words</c></a>",
         false},
        {"a reference behind complete attributes", "<a x=\"1\"><b y=\"2\" z=\"a&amp;b\"/></a>", false},
        {"a comment", "<a><!-- c --></a>", false},
        {"CDATA", "<a><![CDATA[<b>]]></a>", false},
        {"a processing instruction", "<a><?pi x?></a>", false},
        {"no end tag", "<a><b/>", false},
        {"an attribute without value", "<a x/>", false},
        {"an unquoted value", "<a x=1/>", false},
        {"a value never closed", "<a x=\"1/>", false},
        {"a name that ends in '?'", "<a?/>", false},
        {"'/' not followed by '>'", "<a/ >", false},
        {"no name", "< a/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed expected = byRapidXml(c.element);
        std::string text = c.element;
        auto doc = std::make_unique<Doc>();
        char* const end = text.data() + text.size();
        char* behind = XmlParsePlainElement(*doc, text.data(), end, 64);
        if (!c.plain) {
            // Declining has to leave no trace, neither in the text nor in the document. This
            // matters most for the rows that turn out not to be plain behind complete attributes,
            // where part of the element has already been gone through.
            EXPECT_EQ(behind, nullptr);
            EXPECT_EQ(text, c.element);
            EXPECT_EQ(doc->first_node(), nullptr);
            continue;
        }
        // Guards the table itself: a row marked plain must be one that RapidXML accepts.
        ASSERT_NE(expected.shape, "error");
        ASSERT_EQ(behind, end);
        EXPECT_EQ(shape(doc->first_node()), expected.shape);
        EXPECT_EQ(doc->first_node()->next_sibling(), nullptr);
        // Equal only if the same bytes were overwritten, the terminating zeros behind names and
        // values included.
        EXPECT_EQ(text, expected.text);
    }
}

// Deeper than allowed is left to RapidXML (whose caller checks the depth).
TEST(XmlPlainElement, StopsAtItsDepth) {
    std::string text = "<a><b><c/></b></a>";
    const std::string before = text;
    auto doc = std::make_unique<Doc>();
    // Three nested elements need a limit of 3, so 2 is refused. The second call works on the same
    // text and document, which it can do because the first one changed nothing.
    EXPECT_EQ(XmlParsePlainElement(*doc, text.data(), text.data() + text.size(), 2), nullptr);
    EXPECT_EQ(text, before);
    EXPECT_EQ(XmlParsePlainElement(*doc, text.data(), text.data() + text.size(), 3), text.data() + text.size());
}

// The walk ends an element where RapidXML's parse of it ends: what follows
// it is never taken in, and what RapidXML refuses gives no end.
TEST(XmlElementEnd, EndsWhereRapidXmlEnds) {
    struct Case {
        const char* what;
        std::string element;
    };
    const Case cases[] = {
        {"plain", "<a x=\"1\"><b/></a>"},
        {"'>' and '/>' in values", "<a x=\"/>\" y='>'><b z='</a>'/></a>"},
        {"a comment holding markup", "<a><!-- </a> --></a>"},
        {"CDATA holding markup", "<a><![CDATA[</a>]]></a>"},
        {"a processing instruction", "<a><?x </a> ?></a>"},
        {"a declaration with brackets", "<a><!DOCTYPE d [<!ELEMENT a ANY>]></a>"},
        {"other markup", "<a><!x </a></a>"},
        {"text", "<a>one < two</a>"},
        {"references", "<a x=\"&quot;\">&lt;</a>"},
        {"unclosed", "<a><b></b>"},
        {"unclosed comment", "<a><!-- </a>"},
        {"bad end tag", "<a></a b>"},
        {"no value", "<a x></a>"},
    };
    const std::string after = "<next/>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // RapidXML sees the element alone, the walk sees it with <next/> behind it. In the
        // unclosed rows the walk must not take that for a proper end, and in the accepted ones it
        // must stop right in front of it.
        const std::string text = c.element + after;
        // Starts as true so that the check below shows that the walk itself sets it to false, also
        // when it gives no end.
        bool tooDeep = true;
        const char* end = XmlElementEnd(text.c_str(), 0, 64, tooDeep);
        EXPECT_FALSE(tooDeep);
        const bool accepted = byRapidXml(c.element).shape != "error";
        if (!accepted) {
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(std::string(end), after);
    }
}

// Only start tags that are not self-closing open a level.
TEST(XmlElementEnd, CountsTheLevelsItOpens) {
    const std::string text = "<a><b><c/></b></a>";
    bool tooDeep = false;
    // From level 1, <a> opens level 2 and <b> level 3, which is just allowed. If <c/> counted, it
    // would be level 4 and the walk would fail.
    EXPECT_NE(XmlElementEnd(text.c_str(), 1, 3, tooDeep), nullptr);
    EXPECT_FALSE(tooDeep);
    // From level 2, <b> would open level 4. The flag tells this null pointer from the one for a
    // malformed element, where it is false.
    EXPECT_EQ(XmlElementEnd(text.c_str(), 2, 3, tooDeep), nullptr);
    EXPECT_TRUE(tooDeep);
}

}  // namespace
