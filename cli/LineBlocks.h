#pragma once
// Standard input in large blocks of whole lines, read with plain read(2): a
// read per block instead of a read and a string per line. A line longer than
// a limit keeps only its start and is marked as cut, so that one enormous
// line never sits in memory whole.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

// Whole lines of input; its memory is kept from block to block.
struct TLineBlock {
    std::vector<char> bytes; // only ever grows: the block is its first `size` bytes
    size_t size = 0;
    std::vector<size_t> cut; // ascending offsets of the lines that were cut at the limit

    std::string_view Text() const { return std::string_view(bytes.data(), size); }
    bool IsCut(std::string_view line) const
    {
        return std::binary_search(cut.begin(), cut.end(), size_t(line.data() - bytes.data()));
    }
};

class TLineBlocks {
public:
    TLineBlocks(int fd, size_t blockSize, size_t maxLine) : m_fd(fd), m_blockSize(blockSize), m_maxLine(maxLine) {}

    // Fills block with the next whole lines (the input's last line may lack
    // its line break); false when the input is used up or a read failed.
    bool Next(TLineBlock& block);
    bool Failed() const { return m_failed; }

private:
    // Appends the `count` bytes just read at `from` to the block's lines.
    void Take(TLineBlock& block, size_t from, size_t count);
    void MarkCut(TLineBlock& block) const;

    int m_fd;
    size_t m_blockSize;
    size_t m_maxLine;
    std::vector<char> m_rest; // the start of a line that the last block cut
    bool m_restCut = false;   // that line is over the limit
    size_t m_lineStart = 0;   // in the block being filled: where its last line starts
    bool m_dropping = false;  // the rest of a line over the limit is being read and dropped
    bool m_ended = false;
    bool m_failed = false;
};

// Calls f for each line of the text, without its line break.
template <typename F>
void ForEachLine(std::string_view text, F&& f)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        f(std::string_view(p, size_t(lineEnd - p)));
        p = lineEnd + 1;
    }
}
