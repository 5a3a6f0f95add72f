// Random expressions on random frames. The first part of the input writes an
// expression from the grammar (every field, every operator, every way of
// writing a value); it must compile. The rest gives the frame's fields: made
// up (any key, repeated, any value) or decoded from the rest as a frame. The
// result is checked against a plain loop over the fields for each test, and
// against identities the operators must keep.

#include "DisplayFilter.h"
#include "FilterFuzzFields.h"
#include "FrameFields.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kHex = "0123456789abcdef";

// What one generated test means, for the reference loop.
struct TAtom {
    TFieldId field;
    int op; // index into kOps, or -1 for presence
    uint64_t number = 0;
    std::string octets;
    std::string text;
};

struct TOp {
    const char* text;
    bool numeric;  // for numbers
    bool octets;   // for strings, byte strings, protocols
};
const TOp kOps[] = {{"==", true, true},  {"!=", true, true},      {"===", true, true},      {"!==", true, true},
                    {"<", true, true},   {">", true, true},       {"<=", true, true},       {">=", true, true},
                    {"eq", true, true},  {"ne", true, true},      {"contains", false, true}, {"matches", false, true},
                    {"in", true, true}};

class TGenerator {
public:
    explicit TGenerator(TFuzzReader& reader) : m_reader(reader) {}
    std::vector<TAtom> atoms;

    std::string Expression(int depth)
    {
        const uint8_t choice = m_reader.Byte() % (depth > 3 ? 2 : 6);
        switch (choice) {
        case 0:
        case 1:
            return Atom();
        case 2:
            return std::string(m_reader.Byte() & 1 ? "!" : "not ") + "(" + Expression(depth + 1) + ")";
        case 3:
            return Expression(depth + 1) + (m_reader.Byte() & 1 ? " && " : " and ") + Expression(depth + 1);
        case 4:
            return Expression(depth + 1) + (m_reader.Byte() & 1 ? " || " : " or ") + Expression(depth + 1);
        default:
            return "(" + Expression(depth + 1) + ")";
        }
    }

private:
    std::string Atom()
    {
        const auto registry = FieldRegistry();
        TAtom atom;
        atom.field = TFieldId(m_reader.Byte() % registry.size());
        atom.op = -1;
        const TFieldDef& def = registry[atom.field];
        const bool numeric = def.type == TFieldType::Unsigned || def.type == TFieldType::Signed
                             || def.type == TFieldType::Boolean;
        std::string text(def.key);
        const uint8_t pick = m_reader.Byte();
        if (pick % 4 != 0) {
            atom.op = pick % std::size(kOps);
            if (!(numeric ? kOps[atom.op].numeric : kOps[atom.op].octets))
                atom.op = 0;
            const bool regex = kOps[atom.op].text == std::string_view("matches");
            const bool quoted = def.type == TFieldType::String || regex;
            const std::string value = numeric ? Number(def.type, atom.number) : Octets(atom.octets, quoted, regex);
            if (kOps[atom.op].text == std::string_view("in"))
                text += " in {" + value + "}";
            else
                text += std::string(" ") + kOps[atom.op].text + " " + value;
        }
        atom.text = text;
        atoms.push_back(atom);
        return text;
    }

    std::string Number(TFieldType type, uint64_t& number)
    {
        number = m_reader.Number();
        if (type == TFieldType::Boolean) {
            number = number % 2;
            return number ? "True" : "0";
        }
        if (type == TFieldType::Signed && int64_t(number) < 0 && number != uint64_t(INT64_MIN))
            return "-" + std::to_string(uint64_t(0) - number);
        if (type == TFieldType::Signed && number == uint64_t(INT64_MIN))
            number = 0;
        switch (m_reader.Byte() % 3) {
        case 0:
            return std::to_string(number);
        case 1: {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(number));
            return buffer;
        }
        default: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "0%llo", static_cast<unsigned long long>(number));
            return buffer;
        }
        }
    }

    // Escaped octet by octet in quotes, or as a byte string. A regular
    // expression gets its escapes escaped once more, so that the pattern
    // itself reads \xHH and matches exactly these octets.
    std::string Octets(std::string& octets, bool quoted, bool regex)
    {
        const uint8_t length = 1 + m_reader.Byte() % 4;
        for (uint8_t i = 0; i < length; ++i)
            octets += char(m_reader.Byte());
        std::string text;
        if (quoted || m_reader.Byte() & 1) {
            text = "\"";
            for (const char c : octets)
                text += std::string(regex ? "\\\\x" : "\\x") + kHex[uint8_t(c) >> 4] + kHex[uint8_t(c) & 15];
            return text + "\"";
        }
        for (const char c : octets)
            text += std::string(text.empty() ? "" : ":") + kHex[uint8_t(c) >> 4] + kHex[uint8_t(c) & 15];
        return text;
    }

    TFuzzReader& m_reader;
};

std::string_view OctetsOf(const TField& value, const TFrameFields& fields)
{
    if (value.data)
        return {reinterpret_cast<const char*>(value.data), value.size};
    if (value.offset >= fields.frameLength)
        return {};
    return {reinterpret_cast<const char*>(fields.frame) + value.offset,
            std::min<size_t>(value.length, fields.frameLength - value.offset)};
}

// The test of one atom, written out plainly.
bool Reference(const TAtom& atom, const TFrameFields& fields)
{
    const TFieldDef& def = FieldDef(atom.field);
    const std::string_view op = atom.op < 0 ? "" : kOps[atom.op].text;
    const bool all = op == "!=" || op == "ne" || op == "===";
    bool seen = false;
    for (const TField& value : fields.All()) {
        if (value.id != atom.field)
            continue;
        if (atom.op < 0)
            return true;
        seen = true;
        int order = 0;
        if (def.type == TFieldType::Unsigned)
            order = value.number < atom.number ? -1 : value.number > atom.number;
        else if (def.type == TFieldType::Signed)
            order = int64_t(value.number) < int64_t(atom.number) ? -1 : int64_t(value.number) > int64_t(atom.number);
        else if (def.type == TFieldType::Boolean)
            order = int(value.number != 0) - int(atom.number != 0);
        else
            order = OctetsOf(value, fields).compare(atom.octets);
        bool passes = false;
        if (op == "==" || op == "eq" || op == "===" || op == "in")
            passes = order == 0;
        else if (op == "!=" || op == "ne" || op == "!==")
            passes = order != 0;
        else if (op == "<")
            passes = order < 0;
        else if (op == ">")
            passes = order > 0;
        else if (op == "<=")
            passes = order <= 0;
        else if (op == ">=")
            passes = order >= 0;
        else // contains and matches of an exact octet pattern
            passes = OctetsOf(value, fields).find(atom.octets) != std::string_view::npos;
        if (passes && !all)
            return true;
        if (!passes && all)
            return false;
    }
    return all && seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    TFuzzReader reader{data, size};
    TGenerator generator(reader);
    const std::string expression = generator.Expression(0);
    static const auto fields = std::make_unique<TFrameFields>();
    // Odd: fields made up from the rest; even: the rest as a frame, through
    // the decoder's own fields and a row's.
    const uint8_t mode = reader.Byte();
    if (mode & 1) {
        RandomFields(reader.data, reader.size, *fields);
    } else {
        CollectFields(reader.data, uint32_t(std::min<size_t>(reader.size, 300)), *fields);
        AddRowFields(*fields, mode, mode & 2 ? 'T' : 'R', "10:00:00,000");
    }

    const TDisplayFilter filter = TDisplayFilter::Compile(expression);
    Check(filter.IsValid());
    Check(LooksLikeFilterExpression(expression));
    const bool passes = filter.Matches(*fields);
    Check(TDisplayFilter::Compile("!(" + expression + ")").Matches(*fields) == !passes);
    Check(TDisplayFilter::Compile("(" + expression + ") || !(" + expression + ")").Matches(*fields));
    // Decided from part of the fields, the answer is the full one.
    for (const std::string_view known : {"trace.", "lapd", "q931", "q931.c", "x"})
        if (const auto decided = filter.MatchesKnowing(*fields, known))
            Check(*decided == passes);
    // Each test on its own against the plain loop.
    for (const TAtom& atom : generator.atoms)
        Check(TDisplayFilter::Compile(atom.text).Matches(*fields) == Reference(atom, *fields));
    return 0;
}
