/*
 * Keeps two things under one mutex: a map from application id to the session that holds it, and a
 * running total of buffered octets that is checked against a fixed maximum.
 */
#include "SessionLedger.h"

namespace remote {

bool TSessionLedger::ClaimApplication(uint32_t applId, int session, int& holder)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // emplace leaves an existing entry untouched, so a second claim of the same id returns false
    // and fills holder with the number of the session that claimed it first.
    const auto [at, added] = m_holders.emplace(applId, session);
    holder = at->second;
    return added;
}

void TSessionLedger::ReleaseApplication(uint32_t applId, int session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto at = m_holders.find(applId);
    // Only the holding session erases the entry; a release of the same id by any other session is
    // ignored.
    if (at != m_holders.end() && at->second == session)
        m_holders.erase(at);
}

bool TSessionLedger::ReserveData(size_t octets)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Comparing against the room left, instead of adding first, avoids overflow as long as the
    // total never exceeds the maximum; with a 64 MiB limit and 60 MiB held, at most 4 MiB more is
    // accepted.
    if (octets > m_maxBufferedData - m_bufferedData)
        return false;
    m_bufferedData += octets;
    return true;
}

void TSessionLedger::ReturnData(size_t octets)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Clamped at zero, so returning more than is held leaves the total at 0 rather than wrapping
    // around.
    m_bufferedData -= octets < m_bufferedData ? octets : m_bufferedData;
}

size_t TSessionLedger::BufferedData() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bufferedData;
}

} // namespace remote
