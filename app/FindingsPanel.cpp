#include "FindingsPanel.h"

#include "Analyzer.h"
#include "LogRows.h"
#include "TraceLine.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kRowColumn = 3;
constexpr int kTimeColumn = 0;
constexpr int kDirectionColumn = 1;
constexpr int kDataColumn = 3;

// By severity: chat, note, warning, error.
constexpr QRgb kSeverityColours[] = {0x808080, 0x2060C0, 0xC08000, 0xC02020};

} // namespace

TFindingsPanel::TFindingsPanel(const TLogRows& rows, QWidget* parent)
    : QDockWidget(QStringLiteral("Findings"), parent), m_rows(rows)
{
    setObjectName(QStringLiteral("FindingsPanel"));
    lvFindings = new QTreeWidget(this);
    lvFindings->setObjectName(QStringLiteral("lvFindings"));
    lvFindings->setRootIsDecorated(false);
    lvFindings->setUniformRowHeights(true);
    lvFindings->setHeaderLabels({QStringLiteral("Severity"), QStringLiteral("Key"), QStringLiteral("Text"),
                                 QStringLiteral("Row")});
    lvFindings->header()->setStretchLastSection(false);
    lvFindings->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    setWidget(lvFindings);
    connect(lvFindings, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && OnSelectRow)
            OnSelectRow(item->data(kRowColumn, Qt::UserRole).toLongLong());
    });
    m_refresh = new QTimer(this);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, [this] { Refresh(); });
    Restart();
}

TFindingsPanel::~TFindingsPanel() = default;

void TFindingsPanel::Restart()
{
    lvFindings->clear();
    m_checked = 0;
    m_analyzer = std::make_unique<TAnalyzer>();
    m_analyzer->SetFindingSink([this](const TFinding& finding) {
        auto* item = new QTreeWidgetItem(
            {QString::fromLatin1(SeverityName(finding.Severity())), QString::fromLatin1(finding.Key()),
             QString::fromStdString(finding.text), QString::number(finding.row)});
        item->setData(kRowColumn, Qt::UserRole, qlonglong(finding.row));
        item->setForeground(0, QBrush(QColor(kSeverityColours[size_t(finding.Severity())])));
        lvFindings->addTopLevelItem(item);
    });
}

void TFindingsPanel::Refresh()
{
    if (m_rows.Count() < m_checked)
        Restart(); // the rows were cleared or replaced
    for (; m_checked < m_rows.Count(); ++m_checked) {
        const QByteArray octets = ParseDataColumn(m_rows.Field(m_checked, kDataColumn));
        const QByteArrayView time = m_rows.Field(m_checked, kTimeColumn);
        const QByteArrayView direction = m_rows.Field(m_checked, kDirectionColumn);
        TAnalysisRow row;
        row.number = uint64_t(m_checked) + 1;
        row.time = std::string_view(time.data(), size_t(time.size()));
        row.direction = direction.size() == 1 ? direction[0] : '\0';
        row.octets = reinterpret_cast<const uint8_t*>(octets.constData());
        row.length = uint32_t(octets.size());
        m_analyzer->Feed(row);
    }
}

void TFindingsPanel::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    Refresh();
    m_refresh->start();
}

void TFindingsPanel::hideEvent(QHideEvent* event)
{
    m_refresh->stop();
    QDockWidget::hideEvent(event);
}
