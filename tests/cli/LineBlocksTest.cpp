/*
 * Checks that TLineBlocks, reading a pipe that a second thread writes into, keeps the first 10
 * bytes of each longer line and marks it cut, however the writes split the input.
 */
#include "LineBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The defaulted == lets EXPECT_EQ compare whole vectors of lines.
struct TLine {
    std::string text;
    bool cut;
    bool operator==(const TLine&) const = default;
};

// Lets gtest print a failing TLine as its quoted text, followed by " cut" when it was marked.
void PrintTo(const TLine& line, std::ostream* out)
{
    *out << '"' << line.text << '"' << (line.cut ? " cut" : "");
}

// The lines of `input` as blocks of 16 bytes with lines of at most 10 bytes
// give them, the input written through a pipe in pieces of `piece` bytes.
std::vector<TLine> Lines(const std::string& input, size_t piece)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The writes run on their own thread so that reading and writing overlap; closing the write
    // end is what lets the reading loop below come to its end.
    std::thread writer([&] {
        for (size_t at = 0; at < input.size(); at += piece)
            EXPECT_GT(::write(fds[1], input.data() + at, std::min(piece, input.size() - at)), 0);
        ::close(fds[1]);
    });
    std::vector<TLine> lines;
    TLineBlocks blocks(fds[0], 16, 10);
    TLineBlock block;
    while (blocks.Next(block))
        ForEachLine(block.Text(), [&](std::string_view line) { lines.push_back({std::string(line), block.IsCut(line)}); });
    writer.join();
    ::close(fds[0]);
    EXPECT_FALSE(blocks.Failed());
    return lines;
}

TEST(LineBlocks, LinesOverTheLimitKeepTheirStartAndAreMarked)
{
    // "eleven1234X" is 11 bytes, one over the limit, so "eleven1234" is kept and marked cut; the
    // 100 y's and the final 37 z's, which have no break, keep 10 bytes in the same way.
    const std::string input = "short\n"
                              "exactly10!\n"
                              "eleven1234X\n"
                              + std::string(100, 'y') + "\n"
                              "after\n"
                              + std::string(37, 'z');
    const std::vector<TLine> expected = {
        {"short", false},      {"exactly10!", false}, {"eleven1234", true},
        {"yyyyyyyyyy", true},  {"after", false},      {"zzzzzzzzzz", true},
    };
    // Pieces of 1, 3 and 7 bytes split lines and 16-byte blocks at many different points; the last
    // value writes everything at once.
    for (const size_t piece : {size_t(1), size_t(3), size_t(7), size_t(64), input.size()})
        EXPECT_EQ(Lines(input, piece), expected) << "pieces of " << piece;
}

TEST(LineBlocks, EmptyInputAndLastLineWithoutBreak)
{
    EXPECT_TRUE(Lines("", 4).empty());
    // The empty line between two breaks is kept, and "b" comes out although no break follows it.
    EXPECT_EQ(Lines("a\n\nb", 1), std::vector<TLine>({{"a", false}, {"", false}, {"b", false}}));
}

} // namespace
