// A display filter's text: compiled, then run over fields made from the same
// input. A bad expression names a column within the text and filters nothing;
// a good one gives the opposite answer under '!'; text that compiles and
// reads a field is recognised as an expression.

#include "DisplayFilter.h"
#include "FilterFuzzFields.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto fields = std::make_unique<TFrameFields>();
    RandomFields(data, size, *fields);

    const TDisplayFilter filter = TDisplayFilter::Compile(text);
    const bool recognised = LooksLikeFilterExpression(text);
    if (!filter.IsValid()) {
        Check(filter.ErrorColumn() >= 1 && filter.ErrorColumn() <= size + 1);
        Check(filter.Error().find(" at column " + std::to_string(filter.ErrorColumn())) != std::string::npos);
        Check(filter.Matches(*fields));
        Check(filter.Fields().empty());
        return 0;
    }
    if (!filter.Fields().empty())
        Check(recognised);
    const bool passes = filter.Matches(*fields);
    Check(filter.Matches(*fields) == passes);
    if (filter.IsEmpty())
        return 0;
    const TDisplayFilter negated = TDisplayFilter::Compile("not (" + std::string(text) + "\n)");
    if (negated.IsValid()) // else only too deep
        Check(negated.Matches(*fields) == !passes);
    else
        Check(negated.Error().starts_with("expression nested too deeply"));
    return 0;
}
