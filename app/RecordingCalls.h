#pragma once
// The calls of a recording folder for the Calls panel: read from the
// recording's index a page at a time as the list scrolls to its end, so a
// recording of a million calls costs what the user has looked at.

#include "CallRecord.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TRecording;
struct TCallCapture;

class TRecordingCalls : public QAbstractTableModel {
public:
    static constexpr size_t kPageCalls = 500;

    // Takes the recording over, already open.
    TRecordingCalls(std::unique_ptr<TRecording> recording, QObject* parent);
    ~TRecordingCalls() override;

    QString Folder() const;
    // The index's id of the call on a row; 0 for none.
    int64_t CallId(int row) const;
    // The frames of the call on a row, as `calls --extract` writes them.
    TCallCapture Capture(int row);
    // Calls read from the index so far.
    int Loaded() const;

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    std::unique_ptr<TRecording> m_recording;
    std::vector<TRecordedCall> m_calls;
    bool m_atEnd = false;
};
