// Pieces of a project document read the way RapidXML's parse<0> reads
// them, so that a document can be read one element at a time without a
// pass over all of it first: where a start tag, a piece of markup or an
// element ends, and the plain elements (nothing but elements, attributes in
// double quotes free of references, and white space, as the writer writes
// them) parsed straight into a document, their names found 16 bytes a
// step.
#pragma once

namespace rapidxml {
template <class Ch>
class xml_document;
}

// The '>' that ends the start tag beginning at p (its '<', an element's
// name behind it), its attributes read as RapidXML reads them; selfClosing
// tells whether a '/' comes before it. Null where RapidXML would report an
// error. The text ends with a zero byte.
const char* XmlStartTagEnd(const char* p, bool& selfClosing);

// Behind the comment, CDATA section, declaration, processing instruction or
// other "<!" markup that begins at p (its '<'), skipped as RapidXML skips
// it; null where RapidXML would report an error.
const char* XmlSkipMarkup(const char* p);

// Behind the element that begins at p (its '<'), walked as RapidXML parses
// it; null where RapidXML would report an error. depth: the element's
// parent's depth; an element that would open below limit sets tooDeep (and
// gives null).
const char* XmlElementEnd(const char* p, int depth, int limit, bool& tooDeep);

// Parses the element that begins at p (its '<'; the text ends with a zero
// byte at end) into doc, emptied first, as doc.parse<0> would parse it by
// itself: the same nodes and attributes, the same zero bytes left in the
// text. Behind the element, or null, with the text untouched and doc empty,
// when the element holds anything but plain elements or does not stay
// within depth levels: RapidXML then reads it.
char* XmlParsePlainElement(rapidxml::xml_document<char>& doc, char* p, char* end, int depth);
