/*
 * Converts between trace rows and capture packets in both directions. Export parses each row's
 * Data column into octets with FrameFromData, moves a row clock on with the Time column, shows the
 * frame to a side guesser and writes it through the capture writer. Import reads LAPD packets,
 * decides each one's T or R, and hands the four column texts to a sink. Without a pseudo-header,
 * imported packets wait in a queue until the first Q.931 SETUP shows which side is this one, and
 * then go out in file order. Load ties the reader and the importer together and gathers their
 * counts into one result.
 */
#include "CaptureRows.h"

#include "FrameDecoder.h"
#include "HexLine.h"
#include "LogRows.h"

namespace {

constexpr uint8_t kQ931 = 0x08;
constexpr uint8_t kSetup = 0x05;

// Maps one hex digit in either case to 0..15. Any other character gives -1, which makes
// FrameFromData reject the whole text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// True when the frame carries a Q.931 SETUP. DecodeLayer2's result is taken as the offset of the
// first layer-3 octet, which must be the Q.931 protocol discriminator. CallReference then moves
// past the call reference, and the next octet, top bit masked, must be the SETUP message type. An
// offset under 2, or one that reaches the frame's end, means there is no layer-3 message.
bool IsSetup(const QByteArray& frame)
{
    const auto* octets = reinterpret_cast<const uint8_t*>(frame.constData());
    const auto length = uint32_t(frame.size());
    const uint32_t header = DecodeLayer2(nullptr, octets, length);
    if (header < 2 || header >= length || octets[header] != kQ931)
        return false;
    uint32_t position = header + 1;
    // The position < length test after this call covers a frame that ends right after the call
    // reference.
    CallReference(octets, length, position);
    return position < length && (octets[position] & 0x7F) == kSetup;
}

} // namespace

// Each pair of digits must be followed by a blank or the end. So "08 01" gives two octets, while
// "0801" gives nothing because the third character is a digit, and "8" alone gives nothing.
// Leading, trailing and repeated blanks are skipped. Text with no pair at all, such as only
// blanks, gives nothing.
std::optional<QByteArray> FrameFromData(QByteArrayView utf8)
{
    QByteArray octets;
    // With two digits and one blank per octet, size / 3 + 1 is enough for the usual spacing.
    octets.reserve(utf8.size() / 3 + 1);
    qsizetype i = 0;
    while (i < utf8.size()) {
        if (IsBlank(utf8[i])) {
            ++i;
            continue;
        }
        // A lone digit at the end cannot form a pair.
        if (i + 1 >= utf8.size())
            return std::nullopt;
        const int high = HexValue(utf8[i]);
        const int low = HexValue(utf8[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < utf8.size() && !IsBlank(utf8[i + 2])))
            return std::nullopt;
        octets.append(char(high << 4 | low));
        i += 2;
    }
    if (octets.isEmpty())
        return std::nullopt;
    return octets;
}

TRowExporter::TRowExporter(QDate date, TCaptureWriter& writer, TRowKeep keep)
    : m_writer(writer), m_clock(date), m_previous(m_clock.Midnight()) // rows before the first time stand at midnight
    , m_keep(std::move(keep))
{
}

// Every row raises m_number, so the number handed to keep is the row's position in the log across
// all batches, whether or not the row holds a frame. The clock and the side guesser see every row
// that holds a frame, including rows that keep drops. A written row whose time cannot be read
// takes m_previous, the time of the last row that had one.
bool TRowExporter::Add(const TLogRows& rows)
{
    for (qsizetype row = 0; row < rows.Count(); ++row) {
        ++m_number;
        const auto frame = FrameFromData(rows.Field(row, kDataColumn));
        if (!frame) {
            ++m_counts.WithoutFrame;
            continue;
        }
        const auto time = m_clock.Next(rows.Field(row, kTimeColumn));
        if (time)
            m_previous = *time;
        // The trace's own rule: "T" is sent, anything else received.
        const bool sent = rows.Field(row, kDirectionColumn) == "T";
        m_side.See(reinterpret_cast<const uint8_t*>(frame->constData()), uint32_t(frame->size()), sent);
        if (m_keep
            && !m_keep(*frame, m_number, rows.Field(row, kDirectionColumn), rows.Field(row, kTimeColumn)))
            continue;
        // WithoutTime counts only rows that are written, so a dropped row without a time leaves it
        // unchanged.
        if (!time)
            ++m_counts.WithoutTime;
        // A writer failure ends the batch at once. m_number and the counts already cover the rows
        // before it.
        if (!m_writer.Write(m_previous, sent, m_side.ThisSide(), *frame, rows.Field(row, kMessageColumn)))
            return false;
        ++m_counts.Packets;
    }
    return true;
}

// Uses one exporter without a keep filter. The counts are handed back even when writing failed,
// and then they cover the rows up to the failure.
bool ExportRows(const TLogRows& rows, QDate date, TCaptureWriter& writer, TExportCounts& counts)
{
    TRowExporter exporter(date, writer);
    const bool written = exporter.Add(rows);
    counts = exporter.Counts();
    return written;
}

// m_packetNumber is set before the sink is called, so PacketNumber gives this packet's number from
// inside the sink. The summary includes layer 2 when m_layer2 is set.
bool TCaptureImport::Emit(const TCapturePacket& packet, bool sent)
{
    const auto* octets = reinterpret_cast<const uint8_t*>(packet.Frame.constData());
    const auto length = uint32_t(packet.Frame.size());
    const TCaptureRowTexts texts = {
        m_time.Text(packet.TimeUs),
        sent ? QStringLiteral("T") : QStringLiteral("R"),
        FrameSummary(octets, length, m_layer2),
        HexLine(octets, length),
    };
    ++m_rows;
    m_packetNumber = packet.Number;
    return (*m_onRow)(texts, packet.Frame);
}

// Empties the queue in arrival order. A frame is T when FrameSender finds that its sender is
// thisSide, and R otherwise, including when no sender can be found. m_source is set first, so from
// then on Run hands each later packet straight through here.
bool TCaptureImport::Release(TLapdSide thisSide, TDirectionSource source)
{
    m_thisSide = thisSide;
    m_source = source;
    while (!m_waiting.empty()) {
        const TCapturePacket packet = std::move(m_waiting.front());
        m_waiting.pop_front();
        const auto sender = FrameSender(reinterpret_cast<const uint8_t*>(packet.Frame.constData()),
                                        uint32_t(packet.Frame.size()));
        if (!Emit(packet, sender && sender->Side == m_thisSide))
            return false;
    }
    return true;
}

// A packet with a pseudo-header is emitted at once. Any other packet is queued. The first SETUP
// seen while no source is known makes its sender this side (User when the sender cannot be told)
// and releases the queue. Once a source is known, each packet is queued and released straight
// away. A false from the sink ends the run with End, not Failed.
TCaptureReader::TStatus TCaptureImport::Run(const TCaptureRowSink& onRow)
{
    m_onRow = &onRow;
    TCapturePacket packet;
    TCaptureReader::TStatus status;
    while ((status = m_reader.Next(packet)) == TCaptureReader::TStatus::Packet) {
        if (packet.Sent) {
            m_source = TDirectionSource::Header;
            if (!Emit(packet, *packet.Sent))
                return TCaptureReader::TStatus::End;
            continue;
        }
        const bool setup = !m_source && IsSetup(packet.Frame);
        m_waiting.push_back(std::move(packet));
        // The moved-from packet is reset so the reader fills a fresh one.
        packet = {};
        if (setup) {
            const QByteArray& frame = m_waiting.back().Frame;
            const auto sender = FrameSender(reinterpret_cast<const uint8_t*>(frame.constData()),
                                            uint32_t(frame.size()));
            if (!Release(sender ? sender->Side : TLapdSide::User, TDirectionSource::FirstSetup))
                return TCaptureReader::TStatus::End;
        } else if (m_source && !Release(m_thisSide, *m_source)) {
            return TCaptureReader::TStatus::End;
        }
    }
    // A capture without a SETUP (or cut off before one) is read as taken on the user side.
    if (!m_waiting.empty() && !Release(TLapdSide::User, TDirectionSource::UserSide))
        return TCaptureReader::TStatus::End;
    return status;
}

QString DirectionNote(TDirectionSource source)
{
    switch (source) {
    case TDirectionSource::Header:
        return QStringLiteral("directions from the LINUX_LAPD header");
    case TDirectionSource::FirstSetup:
        return QStringLiteral("directions from the command/response bit, with the side that sent the first "
                              "SETUP as this side (T)");
    case TDirectionSource::UserSide:
        return QStringLiteral("directions from the command/response bit, with the user side as this side (T): "
                              "no SETUP");
    }
    return {};
}

namespace {

// Complete needs three things: the reader reached its end, the sink never stopped the run, and no
// LINUX_LAPD packet was too short. packetNumbers gets an entry only for rows the sink accepted, so
// it stays parallel to the stored rows.
TCaptureLoad Load(const QString& fileName, bool layer2, const TCaptureRowSink& onRow,
                  std::vector<uint64_t>* packetNumbers)
{
    TCaptureLoad load;
    TCaptureReader reader;
    load.Opened = reader.Open(fileName);
    if (!load.Opened) {
        load.Error = reader.ErrorString();
        return load;
    }
    TCaptureImport import(reader, layer2);
    bool stopped = false;
    const TCaptureRowSink sink = [&](const TCaptureRowTexts& texts, const QByteArray& frame) {
        stopped = !onRow(texts, frame);
        if (!stopped && packetNumbers)
            packetNumbers->push_back(import.PacketNumber());
        return !stopped;
    };
    const TCaptureReader::TStatus status = import.Run(sink);
    load.LinkType = reader.LinkType();
    load.Rows = import.Rows();
    load.OtherLinkType = reader.OtherLinkType();
    load.TooShort = reader.TooShort();
    load.Source = import.DirectionSource();
    if (status == TCaptureReader::TStatus::Failed)
        load.Error = reader.ErrorString();
    load.Complete = status == TCaptureReader::TStatus::End && !stopped && load.TooShort == 0;
    return load;
}

} // namespace

TCaptureLoad LoadCapture(const QString& fileName, bool layer2, const TCaptureRowSink& onRow)
{
    return Load(fileName, layer2, onRow, nullptr);
}

TCaptureLoad LoadCaptureRows(const QString& fileName, bool layer2, TLogRows& rows,
                             std::vector<uint64_t>* packetNumbers)
{
    bool held = true;
    const auto append = [&](const TCaptureRowTexts& texts, const QByteArray&) {
        const std::array<QStringView, kRowColumns> views = {texts[0], texts[1], texts[2], texts[3]};
        held = rows.AppendTexts(std::span<const QStringView>(views), kRowColumns);
        return held;
    };
    TCaptureLoad load = Load(fileName, layer2, append, packetNumbers);
    // A failed append stops the load. Its message is given only when the reader has not already
    // reported an error.
    if (!held && load.Error.isEmpty())
        load.Error = QStringLiteral("the rows cannot be held in memory");
    return load;
}
