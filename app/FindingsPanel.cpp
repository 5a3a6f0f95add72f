/*
 * Lists the shared findings a piece at a time. A timer that runs only while the panel shows asks
 * the findings to update from the rows, then appends the findings past the number already listed.
 * A change in the findings' generation means they were cleared or replaced, so the list is emptied
 * and refilled from the start. Each item carries its row number as user data, which picking the
 * item reports.
 */
#include "FindingsPanel.h"

#include "RowColours.h"
#include "RowFindings.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kRowColumn = 3;

} // namespace

TFindingsPanel::TFindingsPanel(const TLogRows& rows, TRowFindings& findings, QWidget* parent)
    : QDockWidget(QStringLiteral("Findings"), parent), m_rows(rows), m_findings(findings)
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
        // The current item can become null, for example when the list is cleared; that is not a
        // pick.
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
    m_listed = 0;
    // Taking the generation here means a later Refresh restarts only if the findings change again.
    m_generation = m_findings.Generation();
}

void TFindingsPanel::Refresh()
{
    // The update runs first, so the generation check sees any clearing that the update itself did.
    m_findings.Update(m_rows);
    if (m_findings.Generation() != m_generation)
        Restart(); // the rows were cleared or replaced
    const auto& all = m_findings.All();
    // m_listed carries over between calls, so only new findings are added: with 10 listed and 13
    // found, three items are appended.
    for (; m_listed < all.size(); ++m_listed) {
        const TFinding& finding = all[m_listed];
        auto* item = new QTreeWidgetItem(
            {QString::fromLatin1(SeverityName(finding.Severity())), QString::fromLatin1(finding.Key()),
             QString::fromStdString(finding.text), QString::number(finding.row)});
        // The row is kept as a number in the user role; the text column is only for display.
        item->setData(kRowColumn, Qt::UserRole, qlonglong(finding.row));
        item->setForeground(0, QBrush(SeverityColour(finding.Severity())));
        lvFindings->addTopLevelItem(item);
    }
}

void TFindingsPanel::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    // Refreshing on show brings in findings gathered while hidden without waiting a full interval.
    Refresh();
    m_refresh->start();
}

void TFindingsPanel::hideEvent(QHideEvent* event)
{
    // Stopped while hidden, so no updating runs in the background.
    m_refresh->stop();
    QDockWidget::hideEvent(event);
}
