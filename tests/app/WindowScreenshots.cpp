// Renders the window in the states a reviewer looks at, on the simulated
// controller's demo trace: the first start, the live list, the filter and
// find bars, the Calls panel with a ladder and its pick in the filter bar,
// a dark palette, a window without a device, and a recording folder opened. Run it under
// a real display (Xvfb will do): app_screenshots OUTDIR

#include "CallsPanel.h"
#include "RecordTestSupport.h"
#include "FilterBar.h"
#include "LadderView.h"
#include "ListGrid.h"
#include "MainWindow.h"
#include "SearchBar.h"
#include "StatisticsWindow.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>

namespace {

void Pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

void Shot(QWidget& widget, const QString& dir, const char* name)
{
    Pump(200);
    widget.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: app_screenshots OUTDIR\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir settings;
    TfrmMain::SetSettingsFile(settings.filePath(QStringLiteral("Vessik.ini")));
    TfrmMain::SetStateFolder(settings.filePath(QStringLiteral("state")));

    TfrmMain window(QStringLiteral(VESSIK_SIM_LIBRARY));
    window.show();
    Shot(window, out, "01-first-start.png");

    Pump(4000); // the demo trace plays
    Shot(window, out, "02-live.png");

    window.resize(1100, 640);
    window.ShowCalls(true);
    Pump(500);
    window.HexData->SelectRow(3);
    window.CallsPanel->SelectCall(0); // the pick stands in the filter bar
    Shot(window, out, "03-calls.png");
    window.CallsPanel->Ladder->SavePng(QDir(out).filePath(QStringLiteral("04-ladder.png")));
    window.CallsPanel->Ladder->SaveSvg(QDir(out).filePath(QStringLiteral("04-ladder.svg")));
    window.CallsPanel->SelectCall(-1);

    window.ShowFilterBar();
    window.FilterBar->edtFilter->setText(QStringLiteral("setup"));
    Pump(400);
    Shot(window, out, "05-filter.png");
    window.CloseFilterBar();

    window.ShowSearchBar();
    window.SearchBar->edtSearch->setText(QStringLiteral("called party"));
    window.FindNext();
    Shot(window, out, "06-search.png");

    // The packet-list basics: the No. column chosen, a custom column, sorted
    // by Message, a time reference and two marked rows.
    window.ShowCalls(false);
    window.ShowColumn(4, true);
    window.AddCustomColumn(QStringLiteral("q931.called_party_number.digits"));
    window.HexData->SelectRow(2);
    window.ToggleMark();
    window.HexData->SelectRow(5);
    window.ToggleMark();
    window.SetTimeReference();
    window.HexData->SortByColumn(2);
    // The hex pane under the tree shows the octets of the node picked.
    for (int i = 0; i < window.DecodeTree->topLevelItemCount(); ++i)
        window.DecodeTree->topLevelItem(i)->setExpanded(true);
    if (QTreeWidgetItem* layer3 = window.DecodeTree->topLevelItem(1); layer3 != nullptr && layer3->childCount() > 2)
        window.DecodeTree->setCurrentItem(layer3->child(layer3->childCount() - 1));
    Shot(window, out, "09-sorted-marked.png");
    window.HexData->SortByColumn(-1);

    window.ShowStatistics();
    Shot(*window.Statistics(), out, "11-statistics.png");
    window.Statistics()->hide();

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::AlternateBase, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x3D, 0x7A, 0xD6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark);
    window.CallsPanel->SelectCall(1);
    Shot(window, out, "07-dark.png");

    // The Save button's menu with the session of this trace.
    window.SaveMenu->popup(window.mapToGlobal(QPoint(60, 60)));
    Pump(200);
    if (auto* sessions = window.SaveMenu->findChild<QMenu*>(QStringLiteral("SessionsMenu"))) {
        sessions->popup(window.mapToGlobal(QPoint(260, 60)));
        Pump(200);
        QPixmap picture(window.SaveMenu->width() + sessions->width(), std::max(window.SaveMenu->height(), sessions->height()));
        picture.fill(Qt::transparent);
        window.SaveMenu->render(&picture);
        sessions->render(&picture, QPoint(window.SaveMenu->width(), 0));
        picture.save(QDir(out).filePath(QStringLiteral("10-sessions.png")));
        sessions->hide();
    }
    window.SaveMenu->hide();
    window.close();

    // Without a device: the state says so, Stop and Layer 2 are off, and
    // the empty list says how to open a file.
    TfrmMain offline(QStringLiteral("/nonexistent/libcapi.so"));
    offline.show();
    Shot(offline, out, "08-no-capi.png");
    offline.close();

    // A recording folder of the recorder (the demo on two lines, twice):
    // its calls listed in the Calls panel, the fifth one opened.
    QTemporaryDir recordingDir;
    const QString recording = recordingDir.filePath(QStringLiteral("rec"));
    {
        rtest::TTestClock clock;
        clock.Now = rtest::LocalUs("2026-12-09T03:12:00");
        TRecorder recorder({recording, {}, {}}, clock.Function());
        if (recorder.Open()) {
            for (int round = 0; round < 2; ++round)
                for (const char* line : {"local/1", "local/2"})
                    rtest::FeedDemo(recorder, clock, QString::fromLatin1(line));
        }
        recorder.Close();
    }
    TfrmMain reader(QStringLiteral("/nonexistent/libcapi.so"));
    reader.resize(1200, 640);
    reader.show();
    reader.OpenRecording(recording);
    Pump(300);
    reader.CallsPanel->lvCalls->selectionModel()->setCurrentIndex(
        reader.CallsPanel->lvCalls->model()->index(4, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Shot(reader, out, "12-recording.png");
    reader.close();
    return 0;
}
