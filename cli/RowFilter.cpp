/*
 * Runs a compiled display filter over one frame. It collects into a reused field buffer only the
 * fields the expression reads, adds the row's own fields when a row is known, and then asks the
 * filter whether those fields match.
 */
#include "RowFilter.h"

#include "FrameFields.h"

TRowFilter::TRowFilter(const QString& expression)
    : m_filter(TDisplayFilter::Compile(expression.toStdString())), m_selection(m_filter.Fields())
    , m_fields(std::make_unique<TFrameFields>())
{
}

bool TRowFilter::Matches(const uint8_t* frame, uint32_t length)
{
    // An empty expression skips field collection entirely.
    if (PassesAll())
        return true;
    CollectFields(frame, length, *m_fields, m_selection);
    return m_filter.Matches(*m_fields);
}

bool TRowFilter::Matches(const uint8_t* frame, uint32_t length, uint64_t number, QByteArrayView direction,
                         QByteArrayView time)
{
    if (PassesAll())
        return true;
    CollectFields(frame, length, *m_fields, m_selection);
    // "T" and "R" are the directions; any other text gives none.
    const char side = direction.size() == 1 ? direction[0] : '\0';
    AddRowFields(*m_fields, number, side, std::string_view(time.data(), size_t(time.size())));
    return m_filter.Matches(*m_fields);
}
