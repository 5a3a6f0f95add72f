// The window's side of a recording folder: opening it, listing its calls in
// the Calls panel and loading the frames of the call picked there.

#include "MainWindow.h"

#include "CallsPanel.h"
#include "CaptureFiles.h"
#include "ListGrid.h"
#include "Recording.h"
#include "RecordingCalls.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

// A folder picker that shows only directories and starts in the last folder used.
std::unique_ptr<QFileDialog> TfrmMain::CreateRecordingDialog()
{
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Open recording"));
    dialog->setObjectName(QStringLiteral("RecordingDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!m_lastFolder.isEmpty())
        dialog->setDirectory(m_lastFolder);
    return dialog;
}

void TfrmMain::OpenRecordingClick()
{
    const auto dialog = CreateRecordingDialog();
    const QString folder = RunFileDialog ? RunFileDialog(*dialog) : QString();
    if (!folder.isEmpty())
        OpenRecording(folder);
}

bool TfrmMain::OpenRecording(const QString& folder)
{
    auto recording = std::make_unique<TRecording>();
    // The recording is opened before anything is cleared, so a folder that fails to open leaves
    // the current rows and recording on screen.
    if (!recording->Open(folder)) {
        ReportFailure(QStringLiteral("Could not open recording %1: %2").arg(folder, recording->ErrorString()));
        return false;
    }
    CloseRecording();
    btClearClick();
    // Read before the recording is moved into the model, since the pointer is empty afterwards.
    const bool rebuilt = recording->Rebuilt();
    // The window is the model's parent, but CloseRecording deletes it directly and resets the
    // pointer.
    m_recording = new TRecordingCalls(std::move(recording), this);
    CallsPanel->ShowRecording(m_recording);
    ShowCalls(true);
    // The opened folder itself becomes the last folder, so the next dialog starts in it.
    m_lastFolder = QFileInfo(folder).absoluteFilePath();
    SetFileCaption(folder);
    if (rebuilt)
        ReportFailure(QStringLiteral("The index of %1 was missing or damaged: built anew from the captures").arg(folder));
    return true;
}

bool TfrmMain::OpenRecordedCall(int row)
{
    if (m_recording == nullptr)
        return false;
    const TCallCapture capture = m_recording->Capture(row);
    // A capture that fails to read leaves the rows on screen untouched, because nothing has been
    // cleared yet.
    if (!capture.Ok) {
        ReportFailure(QStringLiteral("Could not load call %1: %2").arg(m_recording->CallId(row)).arg(capture.Error));
        return false;
    }
    // Only the call opened stays in memory: its frames replace the rows.
    btClearClick();
    const bool loaded = LoadCaptureBytes(*HexData, capture.Bytes);
    m_calls.Update(HexData->Rows());
    UpdateStatus();
    UpdateEmptyHint();
    SetFileCaption(QStringLiteral("%1 \u00B7 call %2").arg(m_recording->Folder()).arg(m_recording->CallId(row)));
    // Opens the ladder for the first of the calls found in the newly loaded rows, if there are
    // any.
    if (!m_calls.Calls().empty())
        CallsPanel->ShowLadder(0);
    if (!loaded)
        ReportFailure(QStringLiteral("Could not load call %1").arg(m_recording->CallId(row)));
    return loaded;
}

void TfrmMain::CloseRecording()
{
    if (m_recording == nullptr)
        return;
    // The panel is detached from the model before the model is deleted, so it keeps no pointer to
    // a freed model.
    CallsPanel->ShowRecording(nullptr);
    delete m_recording;
    m_recording = nullptr;
}
