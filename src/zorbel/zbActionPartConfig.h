#pragma once
// The action-part configuration object that script plug-ins fill in, and
// the value records it is made of.

#include <cstddef>
#include <cstdint>

#include "zorbel/zbStruct.h"

// Configuration records, script value types held by value inside the
// configuration object. Their layout is what scripts address by offset.
// An Options array is one counted reference each record holds.
struct varr;
struct APConfigLink {
    zb_string Text;
    bool Use;
    int32_t Control;
};
struct APConfigIntegers {
    int32_t Use;
    bool UseInt3;
    zb_string PointLabel;
    int32_t PointDialog;
};
struct APConfigInteger {
    zb_string Text;
    int32_t Control, Min, Max, Val;
    varr* Options;
};
struct APConfigLinkP {
    zb_string Text;
    bool Use;
    int32_t Filter;
};
struct APConfigLinkS {
    zb_string Text;
    int32_t Use;
    varr* Options;
};
static_assert(sizeof(APConfigLink) == 32 && offsetof(APConfigLink, Use) == 24 && offsetof(APConfigLink, Control) == 28,
              "APConfigLink");
static_assert(sizeof(APConfigIntegers) == 40 && offsetof(APConfigIntegers, PointLabel) == 8 &&
                  offsetof(APConfigIntegers, PointDialog) == 32,
              "APConfigIntegers");
static_assert(sizeof(APConfigInteger) == 48 && offsetof(APConfigInteger, Val) == 36 &&
                  offsetof(APConfigInteger, Options) == 40,
              "APConfigInteger");
static_assert(sizeof(APConfigLinkP) == 32 && offsetof(APConfigLinkP, Filter) == 28, "APConfigLinkP");
static_assert(sizeof(APConfigLinkS) == 40 && offsetof(APConfigLinkS, Use) == 24 &&
                  offsetof(APConfigLinkS, Options) == 32,
              "APConfigLinkS");

// Script class "ActionPartConfig": owns nine strings and seven counted
// references. Scripts reach the first of each group of records by name; the
// others follow it in place.
struct zb_ActionPartConfig : Struct {
    bool IsIf;
    zb_string Group;
    APConfigLink Link1;
    APConfigLink Link2;
    APConfigIntegers Integers;
    APConfigInteger Integer1;
    APConfigInteger Integer2;
    APConfigInteger Integer3;
    APConfigLinkP Path;
    APConfigLinkS String;
    varr* Link1Filter;
    varr* Link2Filter;
    varr* Link3Filter;

    static zb_ActionPartConfig* Init();
    // Table slot 0: releases what the object holds, memory stays.
    static void Destroy(void* self);
    // The table shared by every configuration object; marked native.
    static void** Table();
};
