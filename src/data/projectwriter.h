// The narrow view of the project-file writer that the value layer and the
// objects write through. The XML and binary writers of the game-files layer
// implement it; element and attribute names are XML-name ids.
#pragma once

#include <vector>

#include "base/wxgeometry.h"

class TMemoryBuffer;
class TCharHolder;
class TFieldValue;
class TSprite;
class TTextLanguage;

class TProjectFileWriter {
public:
    virtual ~TProjectFileWriter() = default;

    // Opens an element.
    virtual void StartTag(int id) = 0;
    virtual void StartTagWithoutAttributes(int id) {
        StartTag(id);
        FinishAttributes(true);
    }

    // One attribute of the element being opened.
    virtual void AddAttribute(int id, int value) = 0;
    virtual void AddAttribute(int id, float value) = 0;
    virtual void AddAttribute(int id, bool value) = 0;
    virtual void AddAttribute(int id, const TFieldValue& value) = 0;
    virtual void AddAttributeS(int id, const TCharHolder& value) = 0;

    // false closes the element at once; true leaves it open for children.
    virtual void FinishAttributes(bool hasContent) = 0;
    // Closes an element opened with content.
    virtual void FinishTag(int id) = 0;

    // A value written as a child element named by the field id.
    virtual void Serialize(int id, const wxPoint& value) = 0;
    virtual void Serialize(int id, const wxRect& value) = 0;
    virtual void Serialize(int id, const TSprite& value) = 0;
    virtual void Serialize(int id, const std::vector<wxRect>& list) = 0;
    virtual void Serialize(int id, const std::vector<TSprite>& list) = 0;
    virtual void Serialize(int id, const std::vector<TCharHolder>& list) = 0;
    virtual void Serialize(int id, const std::vector<wxPoint>& list) = 0;
    virtual void Serialize(int id, const std::vector<int>& list) = 0;
    virtual void Serialize(int id, const std::vector<float>& list) = 0;
    virtual void Serialize(int id, const std::vector<TTextLanguage>& list) = 0;
    virtual void Serialize(int id, const std::vector<bool>& list) = 0;

    // Completes the output (a file writer writes its file).
    virtual bool FinishWrite() = 0;
    virtual TMemoryBuffer& GetBufferNonConst() = 0;
};
