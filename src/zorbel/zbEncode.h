#pragma once
// Node records of stored compiled code: every definition and syntax-tree node
// appends its record to a byte string and reads it back. Reading is bounded
// by the data it is given and checks that every position holds a node it can
// hold; damaged data fails the whole read, never a crash.

#include <string>

#include "base/sanitizer.h"
#include "zorbel/zbNode.h"

// The version the writer produces.
constexpr int kZbCodeVersion = 6;
// Records nest at most this deep, reading and writing alike (less under the
// address sanitizer, whose frames are several times larger).
constexpr int kZbMaxNodeDepth = kBrnAddressSanitizer ? 1024 : 4096;

// A new empty node of the kind (its class's defaults), or null for a byte
// outside 0..45 (taken as signed, so 128..255 give null as well).
INode* makeNode(char kind);

// Appends the record of the node (null: the null byte). False, with `error`
// naming the class and member, when the node has no encoding (a list or type
// argument list beyond 255 entries, nesting beyond kZbMaxNodeDepth); `out`
// then holds a partial record.
bool ZbWriteNode(std::string& out, INode* node, std::string& error);

// Reads one record at `pos` under INode::Version into `node` (null for an
// unknown kind byte, one byte consumed), reading nothing at or past `end`.
// False with `error` when the record is damaged; then nothing is kept.
bool ZbReadNode(const std::string& in, int& pos, int end, INode*& node, std::string& error);
