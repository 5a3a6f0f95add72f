/*
 * Runs a compiled filter program over a frame's fields. The program's nodes form a tree in a
 * vector whose last node is the root, with children named by index in left and right. Evaluate
 * walks it recursively, and each leaf scans every value with its field id, combining them under
 * the node's Any or All quantifier. Decide walks the same tree in three values for a frame whose
 * fields are only partly collected. LooksLikeFilterExpression lexes text without compiling it,
 * only to check its words against the field registry.
 */
#include "DisplayFilter.h"

#include "FilterLexer.h"
#include "FilterProgram.h"

#include <algorithm>
#include <cstring>

namespace {

struct TOctets {
    const uint8_t* data;
    size_t size;
};

// A value's octets: its own, or for a protocol the part of the frame it covers.
TOctets OctetsOf(const TField& value, const TFrameFields& fields)
{
    if (value.data)
        return {value.data, value.size};
    if (!fields.frame || value.offset >= fields.frameLength)
        return {nullptr, 0};
    // Clamped to the frame: offset 10 and length 20 in a 25-octet frame give 15 octets.
    return {fields.frame + value.offset, std::min<size_t>(value.length, fields.frameLength - value.offset)};
}

// <0, 0, >0 as the value orders against the literal.
int Order(const TFieldDef& def, const TField& value, const TFrameFields& fields, const TFilterProgram& program,
          const TLiteral& literal)
{
    // Numbers compare by type. Signed reads both as int64, so 0xFFFFFFFFFFFFFFFF orders below 1;
    // Boolean compares only zero against non-zero.
    switch (def.type) {
    case TFieldType::Unsigned:
        return value.number < literal.number ? -1 : value.number > literal.number ? 1 : 0;
    case TFieldType::Signed: {
        const auto a = int64_t(value.number), b = int64_t(literal.number);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    case TFieldType::Boolean:
        return int(value.number != 0) - int(literal.number != 0);
    case TFieldType::String:
    case TFieldType::Bytes:
    case TFieldType::Protocol:
        break;
    }
    // Strings, bytes and protocols compare octet by octet over the common length, then the shorter
    // first: "ab" orders before "abc". With no common length, memcmp is not called.
    const TOctets octets = OctetsOf(value, fields);
    const size_t common = std::min<size_t>(octets.size, literal.size);
    const int c = common ? std::memcmp(octets.data, program.octets.data() + literal.bytes, common) : 0;
    if (c != 0)
        return c;
    return octets.size < literal.size ? -1 : octets.size > literal.size ? 1 : 0;
}

bool Test(const TFilterNode& node, const TFieldDef& def, const TField& value, const TFrameFields& fields,
          const TFilterProgram& program)
{
    // Contains and matches look at raw octets whatever the field's type; every other test goes
    // through Order.
    const TLiteral& literal = program.literals[node.literal];
    switch (node.test) {
    case TTest::Contains: {
        const TOctets octets = OctetsOf(value, fields);
        // A value with no octets searches an empty haystack, where only an empty literal is found.
        const std::string_view haystack(reinterpret_cast<const char*>(octets.data), octets.data ? octets.size : 0);
        return haystack.find(std::string_view(program.octets).substr(literal.bytes, literal.size))
               != std::string_view::npos;
    }
    case TTest::Matches: {
        const TOctets octets = OctetsOf(value, fields);
        return program.regexes[size_t(literal.regex)]->Search(octets.data, octets.size);
    }
    default:
        break;
    }
    const int order = Order(def, value, fields, program, literal);
    switch (node.test) {
    case TTest::Eq: return order == 0;
    case TTest::Ne: return order != 0;
    case TTest::Lt: return order < 0;
    case TTest::Gt: return order > 0;
    case TTest::Le: return order <= 0;
    case TTest::Ge: return order >= 0;
    // Tests other than the six orderings are false.
    default: return false;
    }
}

bool InSet(const TFilterNode& node, const TFieldDef& def, const TField& value, const TFrameFields& fields,
           const TFilterProgram& program)
{
    // Each set member is two literals in a row from node.literal, low then high. The value is in
    // the set when it lies between them, both ends included: value 32 against the pair 31, 34
    // passes.
    for (uint32_t i = 0; i < node.count; ++i) {
        const uint32_t low = node.literal + 2 * i;
        if (Order(def, value, fields, program, program.literals[low]) >= 0
            && Order(def, value, fields, program, program.literals[low + 1]) <= 0)
            return true;
    }
    return false;
}

// Whether the subtree at `index` holds for the frame. And and Or stop at the first operand that
// decides.
bool Evaluate(const TFilterProgram& program, uint32_t index, const TFrameFields& fields)
{
    const TFilterNode& node = program.nodes[index];
    switch (node.kind) {
    case TNodeKind::True:
        return true;
    case TNodeKind::Not:
        return !Evaluate(program, node.left, fields);
    case TNodeKind::And:
        return Evaluate(program, node.left, fields) && Evaluate(program, node.right, fields);
    case TNodeKind::Or:
        return Evaluate(program, node.left, fields) || Evaluate(program, node.right, fields);
    case TNodeKind::Present:
    case TNodeKind::Compare:
    case TNodeKind::In:
        break;
    }
    const TFieldDef& def = FieldDef(node.field);
    bool seen = false;
    for (const TField& value : fields.All()) {
        if (value.id != node.field)
            continue;
        // Presence needs one value with the id; no test is run.
        if (node.kind == TNodeKind::Present)
            return true;
        seen = true;
        const bool passes = node.kind == TNodeKind::In ? InSet(node, def, value, fields, program)
                                                       : Test(node, def, value, fields, program);
        // Any ends at the first passing value, All at the first failing one.
        if (node.quantifier == TQuantifier::Any && passes)
            return true;
        if (node.quantifier == TQuantifier::All && !passes)
            return false;
    }
    // Absent, a comparison is false whichever way it is quantified.
    return node.quantifier == TQuantifier::All && seen;
}

// Three-valued: a test of a field outside `known` is undecided, and so is
// what depends on it.
enum class TTri : uint8_t { No, Yes, Unknown };

// Not keeps Unknown and swaps the rest. And is No as soon as either side is No, and Yes only when
// both are Yes; Or is the mirror. So an undecided left side still lets a No right side decide And,
// and a Yes right side decide Or.
TTri Decide(const TFilterProgram& program, uint32_t index, const TFrameFields& fields, std::string_view known)
{
    const TFilterNode& node = program.nodes[index];
    switch (node.kind) {
    case TNodeKind::Not: {
        const TTri operand = Decide(program, node.left, fields, known);
        return operand == TTri::Unknown ? operand : operand == TTri::Yes ? TTri::No : TTri::Yes;
    }
    case TNodeKind::And: {
        const TTri left = Decide(program, node.left, fields, known);
        if (left == TTri::No)
            return left;
        const TTri right = Decide(program, node.right, fields, known);
        return right == TTri::No ? right : left == TTri::Yes ? right : TTri::Unknown;
    }
    case TNodeKind::Or: {
        const TTri left = Decide(program, node.left, fields, known);
        if (left == TTri::Yes)
            return left;
        const TTri right = Decide(program, node.right, fields, known);
        return right == TTri::Yes ? right : left == TTri::No ? right : TTri::Unknown;
    }
    default:
        // A leaf is undecided when its field's key does not begin with `known`; a True node reads
        // no field. Otherwise it is evaluated over the fields at hand.
        if (node.kind != TNodeKind::True && !FieldDef(node.field).key.starts_with(known))
            return TTri::Unknown;
        return Evaluate(program, index, fields) ? TTri::Yes : TTri::No;
    }
}

} // namespace

TDisplayFilter::TDisplayFilter() = default;
TDisplayFilter::~TDisplayFilter() = default;
TDisplayFilter::TDisplayFilter(TDisplayFilter&&) noexcept = default;
TDisplayFilter& TDisplayFilter::operator=(TDisplayFilter&&) noexcept = default;

// Empty only for a filter that compiled: an invalid one is neither valid nor empty, even with no
// program.
bool TDisplayFilter::IsEmpty() const
{
    return IsValid() && (!m_program || m_program->nodes.empty());
}

// With no program or no nodes every frame passes; otherwise evaluation starts at the root, the
// last node.
bool TDisplayFilter::Matches(const TFrameFields& fields) const
{
    if (!m_program || m_program->nodes.empty())
        return true;
    return Evaluate(*m_program, uint32_t(m_program->nodes.size() - 1), fields);
}

// Uses the same root as Matches; returns nothing when Decide leaves the root undecided.
std::optional<bool> TDisplayFilter::MatchesKnowing(const TFrameFields& fields, std::string_view known) const
{
    if (!m_program || m_program->nodes.empty())
        return true;
    const TTri answer = Decide(*m_program, uint32_t(m_program->nodes.size() - 1), fields, known);
    if (answer == TTri::Unknown)
        return std::nullopt;
    return answer == TTri::Yes;
}

// Words are checked even when lexing failed later, since the tokens before the error are kept. A
// word that is not a field key but has a dot after its first character still counts when some key
// starts with the text up to and including that dot. For example, "q931.caus" gives "q931.", which
// the q931 keys begin with.
bool LooksLikeFilterExpression(std::string_view text)
{
    const TLexResult lexed = LexFilter(text);
    for (const TToken& token : lexed.tokens) {
        if (token.kind != TTokenKind::Word)
            continue;
        if (FieldIdOf(token.text) != kNoField)
            return true;
        const size_t dot = token.text.find('.');
        if (dot == std::string_view::npos || dot == 0)
            continue;
        const std::string_view prefix = token.text.substr(0, dot + 1);
        for (const TFieldDef& def : FieldRegistry())
            if (def.key.starts_with(prefix))
                return true;
    }
    return false;
}
