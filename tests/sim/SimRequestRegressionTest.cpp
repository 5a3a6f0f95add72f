// Faults the server's fuzz target found in the simulated card, reachable from
// the network through vessik-capid. Each request sits at the very end of a
// readable page with an unreadable page after it, so a read past its end
// crashes in any build, not only under the sanitizers.

#include "CapiExports.h"
#include "SimSteering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class GuardedMessage {
public:
    GuardedMessage()
    {
        m_page = size_t(::sysconf(_SC_PAGESIZE));
        void* memory = ::mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        m_memory = static_cast<uint8_t*>(memory);
        ::mprotect(m_memory + m_page, m_page, PROT_NONE);
    }
    ~GuardedMessage()
    {
        if (m_memory != nullptr)
            ::munmap(m_memory, 2 * m_page);
    }
    bool Valid() const { return m_memory != nullptr; }
    // Copies the octets so that the last one is the last readable octet.
    uint8_t* Place(const std::vector<uint8_t>& octets)
    {
        uint8_t* at = m_memory + m_page - octets.size();
        std::memcpy(at, octets.data(), octets.size());
        return at;
    }

private:
    uint8_t* m_memory = nullptr;
    size_t m_page = 0;
};

class SimRequestRegression : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { VsimReset(); }
    void TearDown() override { VsimReset(); }
};

// A MANUFACTURER_REQ for the traced controller too short to hold a
// manufacturer id: its id was compared 4 octets past the end.
TEST_P(SimRequestRegression, ShortManufacturerRequestIsReadWithinItsLength)
{
    uint32_t applId = 0;
    ASSERT_EQ(CAPI_REGISTER(3072, 2, 7, 2048, &applId), 0u);
    const uint32_t length = GetParam();
    std::vector<uint8_t> message(length, 0);
    message[0] = uint8_t(length);
    message[2] = uint8_t(applId);
    message[3] = uint8_t(applId >> 8);
    message[4] = 0xFF;
    message[5] = 0x80;
    message[8] = 1; // controller 1, the traced one
    for (uint32_t i = 12; i < length; ++i)
        message[i] = "AVM!"[i - 12];
    GuardedMessage guarded;
    ASSERT_TRUE(guarded.Valid());
    EXPECT_EQ(CAPI_PUT_MESSAGE(applId, guarded.Place(message)), 0u);
    EXPECT_EQ(VsimPutCount(), 1u);
    EXPECT_EQ(VsimQueuedCount(applId), 0u) << "no trace started";
}

INSTANTIATE_TEST_SUITE_P(Lengths, SimRequestRegression, ::testing::Values(12u, 13u, 14u, 15u),
                         [](const auto& info) { return "Length" + std::to_string(info.param); });

} // namespace
