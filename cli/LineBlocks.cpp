#include "LineBlocks.h"

#include <cerrno>
#include <unistd.h>

void TLineBlocks::MarkCut(TLineBlock& block) const
{
    if (block.cut.empty() || block.cut.back() != m_lineStart)
        block.cut.push_back(m_lineStart);
}

void TLineBlocks::Take(TLineBlock& block, size_t from, size_t count)
{
    char* const bytes = block.bytes.data();
    size_t p = from;
    const size_t end = from + count;
    size_t to = from; // bytes kept are moved down over the ones dropped
    while (p < end) {
        if (m_dropping) {
            const void* lineEnd = std::memchr(bytes + p, '\n', end - p);
            if (!lineEnd)
                break;
            p = size_t(static_cast<const char*>(lineEnd) - bytes);
            m_dropping = false;
        }
        const void* lineEnd = std::memchr(bytes + p, '\n', end - p);
        const size_t length = lineEnd ? size_t(static_cast<const char*>(lineEnd) - bytes) - p : end - p;
        const size_t room = m_lineStart + m_maxLine - to;
        if (length > room) {
            std::memmove(bytes + to, bytes + p, room);
            to += room;
            p += length; // at the line break, if it came
            MarkCut(block);
            m_dropping = lineEnd == nullptr;
            continue;
        }
        const size_t taken = length + (lineEnd ? 1 : 0);
        std::memmove(bytes + to, bytes + p, taken);
        to += taken;
        p += taken;
        if (lineEnd)
            m_lineStart = to;
    }
    block.size = to;
}

bool TLineBlocks::Next(TLineBlock& block)
{
    // Room for a block, a line over its end and a read.
    const size_t capacity = m_blockSize * 2 + m_maxLine;
    if (block.bytes.size() < capacity)
        block.bytes.resize(capacity);
    std::copy(m_rest.begin(), m_rest.end(), block.bytes.begin());
    block.size = m_rest.size();
    block.cut.clear();
    m_lineStart = 0;
    if (m_restCut)
        block.cut.push_back(0);
    m_rest.clear();
    m_restCut = false;
    for (;;) {
        if (m_ended)
            return block.size > 0;
        // Cut after the last line break once the block is full.
        if (block.size >= m_blockSize && m_lineStart > 0) {
            m_rest.assign(block.bytes.begin() + ptrdiff_t(m_lineStart), block.bytes.begin() + ptrdiff_t(block.size));
            m_restCut = !block.cut.empty() && block.cut.back() == m_lineStart;
            if (m_restCut)
                block.cut.pop_back();
            block.size = m_lineStart;
            return true;
        }
        ssize_t n;
        do
            n = ::read(m_fd, block.bytes.data() + block.size, std::min(m_blockSize, capacity - block.size));
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            Take(block, block.size, size_t(n));
        } else {
            // A failed read (a directory as input) never reaches the end of
            // the input: stop on it as on the end.
            m_failed = n < 0;
            m_ended = true;
        }
    }
}
