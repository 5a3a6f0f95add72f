#pragma once
// What the sessions of one server share: which session holds which
// application id, and how much DATA_B3 data all of them keep for the driver.
// A driver that hands one id out twice must not let a session release or
// receive another's application; a client that never sees its confirmations
// must not make the server hold unbounded memory.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace remote {

// DATA_B3 data kept for the driver by all sessions together, at most.
inline constexpr size_t kDefaultMaxBufferedData = size_t(64) << 20;

class TSessionLedger {
public:
    explicit TSessionLedger(size_t maxBufferedData = kDefaultMaxBufferedData) : m_maxBufferedData(maxBufferedData) {}

    // Records that the session holds the id; false (and the holder) when
    // another session holds it already.
    bool ClaimApplication(uint32_t applId, int session, int& holder);
    void ReleaseApplication(uint32_t applId, int session);

    // Reserves octets of data kept for the driver; false when the total
    // would exceed the limit.
    bool ReserveData(size_t octets);
    void ReturnData(size_t octets);
    size_t BufferedData() const;
    size_t MaxBufferedData() const { return m_maxBufferedData; }

private:
    const size_t m_maxBufferedData;
    mutable std::mutex m_lock;
    std::map<uint32_t, int> m_holders;
    size_t m_bufferedData = 0;
};

} // namespace remote
