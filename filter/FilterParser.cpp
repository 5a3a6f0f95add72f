// Compiles a filter expression into its node array: recursive descent over
// the tokens, with `and` binding tighter than `or`, as the analyser does.

#include "DisplayFilter.h"
#include "FieldSuggest.h"
#include "FilterLexer.h"
#include "FilterLiteral.h"
#include "FilterProgram.h"

#include <algorithm>
#include <optional>

namespace {

// '!==', '~=' and 'any_ne' are Ne with Any, which passes when some value differs. '!=' passes only
// when every value differs.
struct TComparison {
    std::string_view text;
    TTest test;
    TQuantifier quantifier;
};
// != is "no value equals" and === "every value equals", as the analyser reads them.
constexpr TComparison kComparisons[] = {
    {"==", TTest::Eq, TQuantifier::Any},        {"eq", TTest::Eq, TQuantifier::Any},
    {"any_eq", TTest::Eq, TQuantifier::Any},    {"!=", TTest::Ne, TQuantifier::All},
    {"ne", TTest::Ne, TQuantifier::All},        {"all_ne", TTest::Ne, TQuantifier::All},
    {"===", TTest::Eq, TQuantifier::All},       {"all_eq", TTest::Eq, TQuantifier::All},
    {"!==", TTest::Ne, TQuantifier::Any},       {"~=", TTest::Ne, TQuantifier::Any},
    {"any_ne", TTest::Ne, TQuantifier::Any},    {"<", TTest::Lt, TQuantifier::Any},
    {"lt", TTest::Lt, TQuantifier::Any},        {">", TTest::Gt, TQuantifier::Any},
    {"gt", TTest::Gt, TQuantifier::Any},        {"<=", TTest::Le, TQuantifier::Any},
    {"le", TTest::Le, TQuantifier::Any},        {">=", TTest::Ge, TQuantifier::Any},
    {"ge", TTest::Ge, TQuantifier::Any},        {"contains", TTest::Contains, TQuantifier::Any},
    {"matches", TTest::Matches, TQuantifier::Any}, {"~", TTest::Matches, TQuantifier::Any},
};

// Matched by text alone, so a Word 'or' and an Operator '||' act the same.
constexpr std::string_view kOrWords[] = {"||", "or"};
constexpr std::string_view kAndWords[] = {"&&", "and"};
constexpr std::string_view kNotWords[] = {"!", "not"};

template <size_t N>
bool IsOneOf(const TToken& token, const std::string_view (&words)[N])
{
    // Only Word and Operator tokens count, so a quoted "and" stays a value.
    return (token.kind == TTokenKind::Word || token.kind == TTokenKind::Operator)
           && std::find(std::begin(words), std::end(words), token.text) != std::end(words);
}

// Each text in kComparisons appears once, so the first match is the only match.
const TComparison* ComparisonOf(const TToken& token)
{
    if (token.kind != TTokenKind::Word && token.kind != TTokenKind::Operator)
        return nullptr;
    for (const TComparison& c : kComparisons)
        if (c.text == token.text)
            return &c;
    return nullptr;
}

// These words can neither name a field nor stand as a value; 'in' is recognised by its text.
bool IsKeyword(const TToken& token)
{
    return ComparisonOf(token) || IsOneOf(token, kOrWords) || IsOneOf(token, kAndWords)
           || IsOneOf(token, kNotWords) || token.text == "in";
}

class TParser {
public:
    // Nodes and literals go into the caller's program, and each tested field is added once to
    // `fields`; both must outlive the parser.
    TParser(std::vector<TToken> tokens, TFilterProgram& program, std::vector<TFieldId>& fields)
        : m_tokens(std::move(tokens)), m_program(program), m_fields(fields)
    {
    }

    // The root node, or nothing with the error set.
    std::optional<uint32_t> Parse()
    {
        // A token left after a complete expression, such as the ')' in 'a) b', is reported after
        // the last token read.
        const auto root = Or();
        if (root && Peek().kind != TTokenKind::End)
            return Expected("'&&', '||' or the end");
        return root;
    }

    std::string error;
    size_t errorColumn = 0;

private:
    const TToken& Peek() const { return m_tokens[m_pos]; }
    const TToken& Take() { return m_tokens[m_pos++]; }

    // Only the first failure is kept, so the innermost message survives while the outer rules also
    // return nullopt on the way out.
    std::nullopt_t Fail(size_t column, std::string message)
    {
        if (error.empty()) {
            errorColumn = column;
            error = std::move(message);
        }
        return std::nullopt;
    }
    // "expected WHAT after 'PREVIOUS' at column N", N being where the
    // previous token stands; at the start, the column of the first token.
    std::nullopt_t Expected(std::string_view what)
    {
        if (m_pos == 0)
            return Fail(Peek().column, "expected " + std::string(what) + " at column " + std::to_string(Peek().column));
        const TToken& previous = m_tokens[m_pos - 1];
        return Fail(previous.column, "expected " + std::string(what) + " after '" + std::string(previous.text)
                                         + "' at column " + std::to_string(previous.column));
    }

    // Every node is added after its operands, so children precede parents and the last node added
    // is the root.
    uint32_t Add(const TFilterNode& node)
    {
        m_program.nodes.push_back(node);
        return uint32_t(m_program.nodes.size() - 1);
    }

    // Chains lean left: 'a or b or c' gives Or(Or(a, b), c). Because And is parsed inside Or, 'a
    // or b and c' gives Or(a, And(b, c)).
    std::optional<uint32_t> Or()
    {
        auto left = And();
        while (left && IsOneOf(Peek(), kOrWords)) {
            Take();
            const auto right = And();
            if (!right)
                return std::nullopt;
            left = Add({.kind = TNodeKind::Or, .left = *left, .right = *right});
        }
        return left;
    }

    std::optional<uint32_t> And()
    {
        auto left = Unary();
        while (left && IsOneOf(Peek(), kAndWords)) {
            Take();
            const auto right = Unary();
            if (!right)
                return std::nullopt;
            left = Add({.kind = TNodeKind::And, .left = *left, .right = *right});
        }
        return left;
    }

    std::optional<uint32_t> Unary()
    {
        // Counts nested 'not' and parentheses; going past kMaxFilterDepth fails here, which bounds
        // both this recursion and evaluation. A chain such as 'a and b and c' does not deepen it,
        // since each Unary returns before the next begins.
        if (++m_depth > kMaxFilterDepth)
            return Fail(Peek().column, "expression nested too deeply at column " + std::to_string(Peek().column));
        std::optional<uint32_t> node;
        // 'not' takes one Unary, so 'not a and b' is And(Not(a), b).
        if (IsOneOf(Peek(), kNotWords)) {
            Take();
            if (const auto operand = Unary())
                node = Add({.kind = TNodeKind::Not, .left = *operand});
        } else if (Peek().kind == TTokenKind::Open) {
            Take();
            node = Or();
            // A missing ')' is reported after the last token inside, so '(a' gives "expected ')'
            // after 'a'".
            if (node && Peek().kind != TTokenKind::Close)
                return Expected("')'");
            if (node)
                Take();
        } else {
            node = Test();
        }
        --m_depth;
        return node;
    }

    std::optional<uint32_t> Test()
    {
        const TToken& name = Peek();
        // A keyword or non-word where a test must begin, as in 'and a', fails here with no token
        // taken.
        if (name.kind != TTokenKind::Word || IsKeyword(name))
            return Expected("a field or protocol name");
        const TFieldId field = FieldIdOf(name.text);
        if (field == kNoField)
            return UnknownField(name);
        Take();
        Use(field);
        // 'in' is checked before the comparisons; otherwise 'x in {1}' would become a presence
        // test followed by stray tokens.
        if (Peek().kind == TTokenKind::Word && Peek().text == "in") {
            Take();
            return Set(field);
        }
        const TComparison* comparison = ComparisonOf(Peek());
        // With no operator after the name, this is a presence test; whatever follows is left for
        // And, Or or Parse to accept or reject.
        if (!comparison)
            return Add({.kind = TNodeKind::Present, .field = field});
        Take();
        const TFieldDef& def = FieldDef(field);
        const TTest test = comparison->test;
        // 'contains' and 'matches' apply only to octet-valued fields; the error points at the
        // field name.
        if ((test == TTest::Contains || test == TTest::Matches)
            && !(def.type == TFieldType::String || def.type == TFieldType::Bytes || def.type == TFieldType::Protocol))
            return Fail(name.column, "'" + std::string(comparison->text) + "' does not apply to '"
                                         + std::string(def.key) + "' (" + std::string(TypeName(def.type))
                                         + ") at column " + std::to_string(name.column));
        // The pattern must be a quoted string so that the lexer resolves its escapes; a bare word
        // is refused before conversion.
        if (test == TTest::Matches && Peek().kind != TTokenKind::String)
            return Expected("a regular expression in double quotes");
        const auto literal = Literal(def, test, comparison->text);
        if (!literal)
            return std::nullopt;
        if (test == TTest::Matches) {
            // Literal has just taken the pattern token, so it sits one before the current
            // position. ConvertLiteral has already pooled its octets, and only the regex index is
            // added to that literal.
            const TToken& pattern = m_tokens[m_pos - 1];
            std::string why;
            auto regex = TFilterRegex::Compile(pattern.value, why);
            if (!regex)
                return Fail(pattern.column, "invalid regular expression at column " + std::to_string(pattern.column)
                                                + ": " + why);
            m_program.literals[*literal].regex = int32_t(m_program.regexes.size());
            m_program.regexes.push_back(std::move(regex));
        }
        return Add({.kind = TNodeKind::Compare,
                    .test = test,
                    .quantifier = comparison->quantifier,
                    .field = field,
                    .literal = *literal});
    }

    // in {a, b, low..high}
    std::optional<uint32_t> Set(TFieldId field)
    {
        if (Peek().kind != TTokenKind::SetOpen)
            return Expected("'{'");
        Take();
        const TFieldDef& def = FieldDef(field);
        // Each item is converted into the literals array as parsing goes, copied out here, and the
        // array is cut back. After '}' all pairs are appended together, so the node's `count`
        // pairs sit side by side from `first`. The octets they point to stay in the pool.
        std::vector<std::pair<TLiteral, TLiteral>> items;
        while (true) {
            // Items are converted as for '==', so a number is taken as octets in a string field
            // and not refused. 'in {}' fails with "expected a value".
            const auto low = Literal(def, TTest::Eq, "in");
            if (!low)
                return std::nullopt;
            // Without '..' both ends are the same literal: 'in {5}' stores the pair (5, 5).
            uint32_t high = *low;
            if (Peek().kind == TTokenKind::DotDot) {
                Take();
                const auto end = Literal(def, TTest::Eq, "in");
                if (!end)
                    return std::nullopt;
                high = *end;
            }
            items.emplace_back(m_program.literals[*low], m_program.literals[high]);
            m_program.literals.resize(*low); // written again below as pairs
            if (Peek().kind == TTokenKind::SetClose)
                break;
            if (Peek().kind != TTokenKind::Comma)
                return Expected("',' or '}'");
            Take();
        }
        // Takes the '}' that ended the loop.
        Take();
        const uint32_t first = uint32_t(m_program.literals.size());
        for (const auto& [low, high] : items) {
            m_program.literals.push_back(low);
            m_program.literals.push_back(high);
        }
        return Add({.kind = TNodeKind::In, .field = field, .literal = first, .count = uint32_t(items.size())});
    }

    // The next token as a value of the field; its index among the literals.
    std::optional<uint32_t> Literal(const TFieldDef& def, TTest test, std::string_view testText)
    {
        const TToken& token = Peek();
        if (token.kind != TTokenKind::Word && token.kind != TTokenKind::String)
            return Expected("a value");
        // A keyword where a value should be, as in 'x == and', is refused like a missing value.
        if (token.kind == TTokenKind::Word && IsKeyword(token))
            return Expected("a value");
        // A bare word naming a field is refused even if it could parse as a value; a quoted field
        // name is still a value.
        if (token.kind == TTokenKind::Word && FieldIdOf(token.text) != kNoField)
            return Fail(token.column, "cannot compare two fields: '" + std::string(token.text)
                                          + "' is a field, not a value, at column " + std::to_string(token.column));
        TLiteral literal;
        const std::string why = ConvertLiteral(def, token, test, testText, m_program, literal);
        if (!why.empty())
            return Fail(token.column, why + " at column " + std::to_string(token.column));
        // The token is taken only after it converts, which lets Test find the pattern at m_pos -
        // 1.
        Take();
        m_program.literals.push_back(literal);
        return uint32_t(m_program.literals.size() - 1);
    }

    std::nullopt_t UnknownField(const TToken& name)
    {
        std::string message = "unknown field '" + std::string(name.text) + "' at column " + std::to_string(name.column);
        const auto closest = ClosestFieldKeys(name.text);
        for (size_t i = 0; i < closest.size(); ++i) {
            // With one suggestion this reads "; did you mean 'a'?"; with three it reads "; did you
            // mean 'a', 'b' or 'c'?".
            message += i == 0 ? "; did you mean '" : i + 1 == closest.size() ? "' or '" : "', '";
            message += closest[i];
        }
        if (!closest.empty())
            message += "'?";
        return Fail(name.column, message);
    }

    void Use(TFieldId field)
    {
        // Keeps `fields` free of duplicates, in the order the fields first appear.
        if (std::find(m_fields.begin(), m_fields.end(), field) == m_fields.end())
            m_fields.push_back(field);
    }

    std::vector<TToken> m_tokens;
    size_t m_pos = 0;
    size_t m_depth = 0;
    TFilterProgram& m_program;
    std::vector<TFieldId>& m_fields;
};

} // namespace

TDisplayFilter TDisplayFilter::Compile(std::string_view text)
{
    TDisplayFilter filter;
    filter.m_source = std::string(text);
    // The program exists from the start, so a filter with no tokens keeps an empty program and no
    // error. On any error the program is dropped and the fields cleared, leaving only the message
    // and column.
    filter.m_program = std::make_unique<TFilterProgram>();
    TLexResult lexed = LexFilter(text);
    if (!lexed.error.empty()) {
        filter.m_error = std::move(lexed.error);
        filter.m_errorColumn = lexed.errorColumn;
        filter.m_program.reset();
        return filter;
    }
    // Lexing succeeded, so the tokens end with an End token and front() is valid.
    if (lexed.tokens.front().kind == TTokenKind::End)
        return filter; // nothing to test: every frame passes
    TParser parser(std::move(lexed.tokens), *filter.m_program, filter.m_fields);
    if (!parser.Parse()) {
        filter.m_error = parser.error;
        filter.m_errorColumn = parser.errorColumn;
        filter.m_program.reset();
        filter.m_fields.clear();
    }
    return filter;
}
