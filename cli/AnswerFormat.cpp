/*
 * Builds the name of a call's recording and the tab-separated line printed when a call ends.
 * RecordingBaseName makes a time-and-number stem. UniqueRecordingName turns that stem into a .wav
 * name that neither the folder nor the given list already holds. AnswerLine puts the fields
 * together and passes free text through Field, so no field is empty or holds a blank.
 */
#include "AnswerFormat.h"

#include <QStringList>

namespace {

constexpr qsizetype kMaxNumberInName = 64;

// A field of the line: never empty, never with a blank in it.
QString Field(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    QString field = text;
    for (QChar& c : field)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            c = u'_';
    return field;
}

bool SafeInName(QChar c)
{
    // Only ASCII letters and digits pass, so a non-ASCII letter also becomes '_'.
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringView(u"+*#@.-").contains(c);
}

} // namespace

QString RecordingBaseName(const QDateTime& offered, const QString& calling)
{
    QString number = calling.left(kMaxNumberInName);
    for (QChar& c : number)
        if (!SafeInName(c))
            c = u'_';
    if (number.isEmpty())
        number = QStringLiteral("unknown");
    return offered.toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'-' + number;
}

QString UniqueRecordingName(const QDir& dir, const QString& base, const QStringList& taken)
{
    QString name = base + QStringLiteral(".wav");
    // Counting starts at 2: with "a.wav" and "a-2.wav" taken, the loop returns "a-3.wav".
    for (int n = 2; dir.exists(name) || taken.contains(name); ++n)
        name = base + QStringLiteral("-%1.wav").arg(n);
    return name;
}

QString AnswerLine(const QDateTime& offered, const QString& calling, const QString& called, uint64_t frames,
                   int rate, const QString& file, const QString& failure)
{
    // For example, 25600 frames at a rate of 8000 give "3.2".
    const QString seconds = QString::number(double(frames) / double(rate), 'f', 1);
    QStringList fields{offered.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), Field(calling), Field(called),
                       seconds, Field(file)};
    if (!failure.isEmpty()) {
        QString reason = failure;
        reason.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        fields << QStringLiteral("recording failed: ") + reason;
    }
    return fields.join(u'\t');
}
