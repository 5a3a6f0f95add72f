// The window's log files: the save and load dialogs, saving and loading a
// log or a capture, and how a failure is shown.

#include "MainWindow.h"

#include "CaptureFiles.h"
#include "CaptureReader.h"
#include "ListGrid.h"
#include "LogFile.h"
#include "TraceLine.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

namespace {

constexpr int kFailureShownMs = 8000;

// "*.pcap" of "pcap capture (*.pcap)".
QString FilterPatterns(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    return open >= 0 && close > open ? filter.mid(open + 1, close - open - 1).trimmed() : QString();
}

} // namespace

std::unique_ptr<QFileDialog> TfrmMain::CreateSaveDialog()
{
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Save Vessik log"));
    dialog->setObjectName(QStringLiteral("SaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Vessik log (*.log)"));
    dialog->setDefaultSuffix(QStringLiteral("log"));
    AddCaptureFilters(*dialog);
    if (!m_lastFolder.isEmpty())
        dialog->setDirectory(m_lastFolder);
    dialog->selectFile(QString::fromLatin1(kLogFileName));
    return dialog;
}

std::unique_ptr<QFileDialog> TfrmMain::CreateOpenDialog()
{
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Load Vessik log"));
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("vessik.log (*.log)"));
    dialog->setDefaultSuffix(QStringLiteral("log"));
    AddCaptureFilters(*dialog);
    // Files are recognised by their content, so any file may be tried; no
    // name is proposed, so that Open waits for the user's choice.
    QStringList filters = dialog->nameFilters();
    QStringList patterns;
    for (const QString& filter : filters)
        patterns << FilterPatterns(filter);
    filters.prepend(QStringLiteral("All supported files (%1)").arg(patterns.join(u' ')));
    filters.append(QStringLiteral("All files (*)"));
    dialog->setNameFilters(filters);
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setSizeGripEnabled(true);
    if (!m_lastFolder.isEmpty())
        dialog->setDirectory(m_lastFolder);
    return dialog;
}

bool TfrmMain::SaveLog(const QString& fileName)
{
    const auto capture = CaptureFormatOf(fileName);
    const bool saved = capture ? SaveCapture(*HexData, fileName, *capture)
                               : HexData->SaveToFile(fileName, kLogDelimiter, false);
    if (!saved)
        ReportFailure(QStringLiteral("Could not save %1").arg(fileName));
    else
        Remember(fileName);
    return saved;
}

bool TfrmMain::LoadLog(const QString& fileName)
{
    // Clearing first would lose the rows on screen for a file that is not there.
    if (!QFileInfo(fileName).isFile()) {
        ReportFailure(QStringLiteral("Could not load %1").arg(fileName));
        return false;
    }
    CloseRecording();
    btClearClick();
    statusBar()->showMessage(QStringLiteral("Loading %1\u2026").arg(QFileInfo(fileName).fileName()));
    statusBar()->repaint(); // a big log takes a while; say so before it starts
    qint64 ignored = 0;
    const bool loaded = IsCaptureFile(fileName) ? LoadCapture(*HexData, fileName)
                                                : HexData->LoadFromFile(fileName, kLogDelimiter, false, &ignored);
    statusBar()->clearMessage();
    m_calls.Update(HexData->Rows());
    UpdateStatus();
    if (!loaded)
        ReportFailure(QStringLiteral("Could not load %1").arg(fileName));
    else
        Remember(fileName);
    if (loaded && ignored > 0)
        ReportFailure(QFileInfo(fileName).fileName() + u' ' + NulNote(ignored));
    return loaded;
}

void TfrmMain::Remember(const QString& fileName)
{
    AddRecentFile(fileName);
    m_lastFolder = QFileInfo(fileName).absolutePath();
    SetFileCaption(fileName);
}

void TfrmMain::SetFileCaption(const QString& fileName)
{
    setWindowTitle(fileName.isEmpty() ? m_caption
                                      : m_caption + QStringLiteral(" \u2014 ") + QFileInfo(fileName).fileName());
}

void TfrmMain::ReportFailure(const QString& text)
{
    // Quietly, in the status bar: a dialog would stop a running trace view.
    statusBar()->showMessage(text, kFailureShownMs);
}

void TfrmMain::btSaveClick()
{
    const auto dialog = CreateSaveDialog();
    const QString file = RunFileDialog ? RunFileDialog(*dialog) : QString();
    if (!file.isEmpty())
        SaveLog(file);
}

void TfrmMain::btSaveMouseUp(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        OpenLogClick();
}

void TfrmMain::OpenLogClick()
{
    const auto dialog = CreateOpenDialog();
    const QString file = RunFileDialog ? RunFileDialog(*dialog) : QString();
    if (!file.isEmpty())
        LoadLog(file);
}
