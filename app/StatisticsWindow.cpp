/*
 * Builds a dialog that shows trace statistics as a tree plus a histogram of call durations, and
 * saves them. Refresh asks the Compute callback for statistics, scoped by the checkbox to all rows
 * or to the rows shown. It then rebuilds every tree section and redraws the histogram pixmap. The
 * save buttons get a file name from AskFileName and write the held statistics as CSV or a picture
 * of the dialog as PNG. Until Refresh runs, m_stats holds default-constructed statistics.
 */
#include "StatisticsWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kHistogramWidth = 360;
constexpr int kHistogramHeight = 140;

QTreeWidgetItem* Section(QTreeWidget& tree, const QString& title)
{
    // A top-level item, expanded and in bold, under which Line adds rows.
    auto* item = new QTreeWidgetItem(&tree, {title});
    item->setExpanded(true);
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    return item;
}

void Line(QTreeWidgetItem* section, const QString& name, qint64 count, const QString& detail = {})
{
    // Columns follow the header: name, count, and an optional detail for the T / R column. The
    // tree owns the new item.
    new QTreeWidgetItem(section, {name, QString::number(count), detail});
}

} // namespace

TStatisticsWindow::TStatisticsWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));
    auto* layout = new QVBoxLayout(this);
    cbShownOnly = new QCheckBox(QStringLiteral("Only the rows shown"), this);
    cbShownOnly->setObjectName(QStringLiteral("cbShownOnly"));
    tvStatistics = new QTreeWidget(this);
    tvStatistics->setObjectName(QStringLiteral("tvStatistics"));
    tvStatistics->setHeaderLabels({QStringLiteral("What"), QStringLiteral("Count"), QStringLiteral("T / R")});
    tvStatistics->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lblHistogram = new QLabel(this);
    lblHistogram->setObjectName(QStringLiteral("lblHistogram"));
    btSaveCsv = new QPushButton(QStringLiteral("Save CSV\u2026"), this);
    btSavePng = new QPushButton(QStringLiteral("Save PNG\u2026"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbShownOnly);
    buttons->addStretch(1);
    buttons->addWidget(btSaveCsv);
    buttons->addWidget(btSavePng);
    layout->addWidget(tvStatistics, 1);
    layout->addWidget(lblHistogram);
    layout->addLayout(buttons);
    resize(520, 560);

    // Toggling the checkbox recomputes the statistics for the new scope and redraws everything.
    connect(cbShownOnly, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(btSaveCsv, &QPushButton::clicked, this, [this] {
        // Nothing is saved when no AskFileName is set or it returns an empty name.
        const QString file = AskFileName ? AskFileName(QStringLiteral("Save statistics"), QStringLiteral("csv")) : QString();
        if (!file.isEmpty())
            SaveCsv(file);
    });
    connect(btSavePng, &QPushButton::clicked, this, [this] {
        const QString file = AskFileName ? AskFileName(QStringLiteral("Save statistics"), QStringLiteral("png")) : QString();
        if (!file.isEmpty())
            SavePng(file);
    });
}

void TStatisticsWindow::Refresh()
{
    // Without a Compute callback the window shows default-constructed statistics.
    m_stats = Compute ? Compute(cbShownOnly->isChecked()) : TTraceStatistics();
    // The tree is rebuilt from scratch each time, so no section keeps rows from an earlier scope.
    tvStatistics->clear();
    QTreeWidgetItem* messages = Section(*tvStatistics, QStringLiteral("Messages (%1 rows)").arg(m_stats.Rows));
    for (const auto& [name, count] : m_stats.Messages)
        Line(messages, name, count.Sent + count.Received, QStringLiteral("%1 / %2").arg(count.Sent).arg(count.Received));
    QTreeWidgetItem* calls = Section(*tvStatistics, QStringLiteral("Calls"));
    Line(calls, QStringLiteral("calls"), m_stats.Calls);
    Line(calls, QStringLiteral("answered"), m_stats.Answered);
    Line(calls, QStringLiteral("failed"), m_stats.Failed);
    Line(calls, QStringLiteral("unanswered"), m_stats.Unanswered);
    QTreeWidgetItem* causes = Section(*tvStatistics, QStringLiteral("Clearing causes"));
    for (const auto& [cause, count] : m_stats.Causes)
        Line(causes, cause, count);
    QTreeWidgetItem* durations = Section(*tvStatistics, QStringLiteral("Call durations"));
    for (size_t i = 0; i < m_stats.Durations.size(); ++i)
        Line(durations, TTraceStatistics::DurationClassName(i), m_stats.Durations[i]);
    QTreeWidgetItem* layer2 = Section(*tvStatistics, QStringLiteral("Layer 2"));
    Line(layer2, QStringLiteral("retransmissions"), m_stats.Retransmissions);
    Line(layer2, QStringLiteral("REJ"), m_stats.Rejects);
    Line(layer2, QStringLiteral("FRMR"), m_stats.FrameRejects);
    Line(layer2, QStringLiteral("link resets"), m_stats.LinkResets);
    DrawHistogram();
}

void TStatisticsWindow::DrawHistogram()
{
    QPixmap picture(kHistogramWidth, kHistogramHeight);
    picture.fill(palette().color(QPalette::Base));
    QPainter painter(&picture);
    painter.setPen(palette().color(QPalette::Text));
    // The largest count is held at 1 or more, so all-zero durations draw empty bars instead of
    // dividing by zero.
    const qint64 most = std::max<qint64>(1, *std::max_element(m_stats.Durations.begin(), m_stats.Durations.end()));
    const int classes = int(m_stats.Durations.size());
    const int lines = painter.fontMetrics().height();
    const int slot = kHistogramWidth / std::max(1, classes);
    // One text line at the top for counts and one at the bottom for class names leave the middle
    // for bars: with a 16-pixel font, room is 140 - 32 - 8 = 100.
    const int room = kHistogramHeight - 2 * lines - 8;
    for (int i = 0; i < classes; ++i) {
        // Bars scale to the largest count: with counts 5 and 20 and a room of 100, the heights are
        // 25 and 100 pixels.
        const int height = int(room * m_stats.Durations[size_t(i)] / most);
        // Each bar is inset 6 pixels from either side of its slot and rises from the bottom of the
        // room.
        const QRect bar(i * slot + 6, lines + 4 + room - height, slot - 12, height);
        painter.fillRect(bar, palette().color(QPalette::Highlight));
        painter.drawText(QRect(i * slot, 2, slot, lines), Qt::AlignCenter,
                         QString::number(m_stats.Durations[size_t(i)]));
        painter.drawText(QRect(i * slot, kHistogramHeight - lines - 2, slot, lines), Qt::AlignCenter,
                         TTraceStatistics::DurationClassName(size_t(i)));
    }
    painter.end();
    lblHistogram->setPixmap(picture);
}

bool TStatisticsWindow::SaveCsv(const QString& fileName) const
{
    QFile file(fileName);
    const QByteArray csv = m_stats.Csv();
    // True only when the file opens and every byte of the CSV is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(csv) == csv.size();
}

bool TStatisticsWindow::SavePng(const QString& fileName)
{
    // grab() pictures the whole dialog, tree and buttons included, not only the histogram.
    return grab().save(fileName, "PNG");
}
