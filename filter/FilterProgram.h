#pragma once
// The compiled form of a filter: a flat array of nodes (children before their
// parent, the root last) and the literals they compare with, converted to
// their field's type when the filter was compiled.

#include "FilterRegex.h"
#include "Fields.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TNodeKind : uint8_t { True, Present, Compare, In, Not, And, Or };

// How the values of a field are tested against the literal.
enum class TTest : uint8_t { Eq, Ne, Lt, Gt, Le, Ge, Contains, Matches };

// A field seen more than once: whether one value or all values must pass.
enum class TQuantifier : uint8_t { Any, All };

struct TLiteral {
    uint64_t number = 0;  // Unsigned, Boolean (0/1), Signed (two's complement)
    uint32_t bytes = 0;   // String, Bytes, Protocol: offset into the octet pool
    uint32_t size = 0;    // and length there
    int32_t regex = -1;   // Matches: index into the regexes
};

struct TFilterNode {
    TNodeKind kind = TNodeKind::True;
    TTest test = TTest::Eq;
    TQuantifier quantifier = TQuantifier::Any;
    TFieldId field = kNoField;
    uint32_t left = 0;    // Not, And, Or: operand nodes
    uint32_t right = 0;
    uint32_t literal = 0; // Compare: one literal; In: `count` pairs of (low, high)
    uint32_t count = 0;
};

struct TFilterProgram {
    std::vector<TFilterNode> nodes;
    std::vector<TLiteral> literals;
    std::string octets;
    std::vector<std::unique_ptr<TFilterRegex>> regexes;
};

// Most nested operators an expression may have; evaluation recurses this deep.
constexpr size_t kMaxFilterDepth = 64;
