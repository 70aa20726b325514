#pragma once
// Script regular expressions over PCRE2 in UTF-8 mode. A Regex keeps its
// own copy of the text it searches, the positions of its last match, and
// where the next search starts.

#include <cstdint>

#include "zorbel/zbNodes.h"
#include "zorbel/zbStruct.h"

struct varr;

struct zb_Regex : Struct {
    void* code;             // the compiled pattern
    void* matchData;        // the match positions of PCRE2
    int64_t* positions;     // start and end per group of the last match (-1 when unset)
    int32_t groupCount;     // capture groups plus 1
    int32_t validSubject;   // the subject is valid UTF-8
    const void* subjectId;  // the string record the subject was taken from
    char* subject;          // a copy of the searched text
    int64_t subjectLength;
    int64_t nextOffset;

    static zb_Regex* Init(const zb_string* regex, const zb_string* options);
    static bool Match(zb_Regex* self, const zb_string* text);
    static void BeforeMatch(Range* out, zb_Regex* self);
    static void AfterMatch(Range* out, zb_Regex* self);
    static void Group(Range* out, zb_Regex* self, int32_t index);
    static void BeforeMatchText(zb_string* out, zb_Regex* self);
    static void AfterMatchText(zb_string* out, zb_Regex* self);
    static void GroupText(zb_string* out, zb_Regex* self, int32_t index);
    static void MatchAll(zb_Regex* self, const zb_string* text, void* callback);
    static void Replace(zb_string* out, zb_Regex* self, const zb_string* text, const zb_string* replace);
    static void Map(zb_string* out, zb_Regex* self, const zb_string* text, void* replace);
    static varr* Split(zb_Regex* self, const zb_string* text);
};
