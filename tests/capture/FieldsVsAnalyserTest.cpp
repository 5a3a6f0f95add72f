// The registry's keys that the common packet analyser also has must mean the
// same there: the frames of the field table are written as a LINUX_LAPD
// capture with the capture writer and read back by tshark; every value it
// reports for a common key must be one the decoder gives the frame. (The
// decoder may decode more: an element in a message where the analyser
// expects none, a cause of a national coding standard.) Skipped when tshark
// is not installed.

#include "../decoder/FieldCases.h"
#include "CaptureWriter.h"
#include "FrameFields.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Keys that both have, with the same meaning and encoding. Not here: P and
// F (the analyser tells command from response by the capture's direction,
// the decoder has only the frame) and the element identifier (the analyser
// lists only some elements under it).
constexpr std::string_view kCommonKeys[] = {
    "lapd.address", "lapd.sapi", "lapd.cr", "lapd.ea1", "lapd.tei", "lapd.ea2", "lapd.control",
    "lapd.control.ftype", "lapd.control.n_s", "lapd.control.n_r", "lapd.control.s_ftype",
    "tei.reference", "tei.action",
    "q931.disc", "q931.call_ref_len", "q931.call_ref_flag", "q931.call_ref", "q931.message_type",
    "q931.coding_standard", "q931.cause_location", "q931.cause_value",
    "q931.calling_party_number.digits", "q931.called_party_number.digits", "q931.connected_number.digits",
    "q931.redirecting_number.digits", "q931.number_type", "q931.numbering_plan", "q931.presentation_ind",
    "q931.screening_ind", "q931.extension.reason", "q931.party_subaddr", "q931.party_subaddr.type",
    "q931.information_transfer_capability", "q931.transfer_mode", "q931.information_transfer_rate", "q931.uil1",
    "q931.interpretation", "q931.high_layer_characteristics", "q931.channel.selection", "q931.channel.exclusive",
    "q931.channel.number", "q931.progress_indicator.location", "q931.progress_indicator.description",
    "q931.call_state", "q931.display_information", "q931.keypad_facility", "q931.date_time",
    "q932.pp", "q932.nd", "q932.ros.ROS", "q932.ros.present", "q932.ros.local",
};

// A value as the analyser's field output writes it: numbers in decimal
// (hex ones are parsed from "0x.." before comparing), bytes as plain hex.
std::string ValueText(const TField& field)
{
    switch (FieldDef(field.id).type) {
    case TFieldType::Unsigned:
    case TFieldType::Boolean:
        return std::to_string(field.number);
    case TFieldType::Signed:
        return std::to_string(int64_t(field.number));
    case TFieldType::String:
        return std::string(reinterpret_cast<const char*>(field.data), field.size);
    case TFieldType::Bytes:
        return QByteArray(reinterpret_cast<const char*>(field.data), field.size).toHex().toStdString();
    case TFieldType::Protocol:
        break;
    }
    return {};
}

std::string AnalyserValue(std::string_view key, const QString& text)
{
    const TFieldType type = FieldDef(FieldIdOf(key)).type;
    if (type == TFieldType::Unsigned || type == TFieldType::Boolean || type == TFieldType::Signed) {
        bool ok = false;
        const qlonglong value = text.startsWith(QLatin1String("0x")) ? text.mid(2).toLongLong(&ok, 16)
                                                                      : text.toLongLong(&ok, 10);
        return ok ? std::to_string(value) : "unreadable: " + text.toStdString();
    }
    return text.toStdString();
}

TEST(FieldsVsAnalyserTest, CommonKeysHaveTheAnalysersValues)
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        GTEST_SKIP() << "tshark is not installed";

    std::vector<QByteArray> frames;
    for (const TFieldCase& c : kFieldCases) {
        const QByteArray octets = QByteArray::fromHex(c.frame);
        if (std::find(frames.begin(), frames.end(), octets) == frames.end())
            frames.push_back(octets);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("fields.pcap"));
    TCaptureWriter writer;
    ASSERT_TRUE(writer.Open(file, TCaptureFormat::Pcap));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(writer.Write(1700000000000000ULL + i, true, TLapdSide::User, frames[i]));
    ASSERT_TRUE(writer.Close());

    QStringList arguments{QStringLiteral("-r"), file, QStringLiteral("-T"), QStringLiteral("fields"),
                          QStringLiteral("-E"), QStringLiteral("occurrence=a"), QStringLiteral("-E"),
                          QStringLiteral("aggregator=|")};
    for (std::string_view key : kCommonKeys) {
        ASSERT_NE(FieldIdOf(key), kNoField) << key;
        arguments << QStringLiteral("-e") << QString::fromLatin1(key.data(), qsizetype(key.size()));
    }
    QProcess process;
    process.start(tshark, arguments);
    ASSERT_TRUE(process.waitForFinished(-1));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList rows = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(size_t(rows.size()), frames.size());

    static TFrameFields fields;
    size_t compared = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const QByteArray& frame = frames[i];
        CollectFields(reinterpret_cast<const uint8_t*>(frame.constData()), uint32_t(frame.size()), fields);
        const QStringList columns = rows[qsizetype(i)].split(u'\t');
        ASSERT_EQ(size_t(columns.size()), std::size(kCommonKeys));
        for (size_t k = 0; k < std::size(kCommonKeys); ++k) {
            const std::string_view key = kCommonKeys[k];
            std::vector<std::string> ours;
            for (const TField* f = FindField(fields, FieldIdOf(key)); f; f = FindField(fields, FieldIdOf(key), f))
                ours.push_back(ValueText(*f));
            if (columns[qsizetype(k)].isEmpty())
                continue;
            for (const QString& text : columns[qsizetype(k)].split(u'|')) {
                const std::string theirs = AnalyserValue(key, text);
                const auto match = std::find(ours.begin(), ours.end(), theirs);
                EXPECT_NE(match, ours.end()) << key << " = " << theirs << " in " << frame.toHex(' ').toStdString()
                                             << "; ours: " << ::testing::PrintToString(ours);
                if (match != ours.end())
                    ours.erase(match);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 200u);
}

} // namespace
