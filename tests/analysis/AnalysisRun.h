/*
 * Wraps one analyzer for tests. Row parses a text row, numbers it from 1 and feeds it. The sinks
 * set in the constructor append each finding and call verdict, and Keys turns the findings into
 * strings that compare easily.
 */
#pragma once
// Feeds rows written as "hh:nn:ss,zzz T|R hex..." to an analyzer and keeps
// what it reports.

#include "Analyzer.h"

#include <sstream>
#include <string>
#include <vector>

struct TAnalysisRun {
    TAnalyzer analyzer;
    std::vector<TFinding> findings;
    std::vector<TCallVerdict> calls;
    uint64_t rows = 0;

    TAnalysisRun()
    {
        analyzer.SetFindingSink([this](const TFinding& f) { findings.push_back(f); });
        analyzer.SetCallSink([this](const TCallVerdict& c) { calls.push_back(c); });
    }

    static std::vector<uint8_t> Octets(const std::string& hex)
    {
        std::vector<uint8_t> octets;
        std::istringstream in(hex);
        std::string pair;
        // Reads whitespace-separated tokens as hex, so "7F" gives 127; an empty string gives no
        // octets.
        while (in >> pair)
            octets.push_back(uint8_t(std::stoul(pair, nullptr, 16)));
        return octets;
    }

    // "12:00:00,000 T 00 81 ..."; a time of "-" is none.
    void Row(const std::string& line)
    {
        const size_t first = line.find(' ');
        const std::string time = line.substr(0, first);
        // The direction is the character right after the first space, and the octets start two
        // past it, so exactly one space must stand on each side of the direction.
        const char direction = line[first + 1];
        const std::vector<uint8_t> octets = Octets(line.substr(first + 3));
        TAnalysisRow row;
        row.number = ++rows;
        // The time and octets are views into locals of this call, valid only while Feed runs.
        row.time = time == "-" ? std::string_view() : std::string_view(time);
        row.direction = direction;
        row.octets = octets.data();
        row.length = uint32_t(octets.size());
        analyzer.Feed(row);
    }

    // "row:key" per finding, in the order reported.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const TFinding& f : findings)
            keys.push_back(std::to_string(f.row) + ":" + std::string(f.Key()));
        return keys;
    }
};
