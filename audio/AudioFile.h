#pragma once
// Audio files through libsndfile: a greeting read from any format the library
// knows (WAV, AIFF, FLAC, ...) as mono 16-bit samples at the B channel's rate,
// and recordings written as 16-bit PCM WAV files.

#include <QString>

#include <cstdint>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace vaudio {

// Reads the whole file, mixes its channels and converts it to the given rate.
// False with a reason in error when the file cannot be read.
bool ReadMono(const QString& path, int rate, std::vector<int16_t>& samples, QString& error);

// A mono 16-bit PCM WAV file written as the samples come. The first write
// that fails (a full disk) ends the recording: what was written before stays
// a valid file, and ErrorString says why.
class TWavWriter {
public:
    TWavWriter() = default;
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;
    ~TWavWriter();

    // A file that cannot be begun is not left behind.
    bool Open(const QString& path, int rate, QString& error);
    // False once a write has failed; nothing more is written then.
    bool Write(const int16_t* samples, size_t count);
    // Completes the header; false when that failed.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    bool Failed() const { return !m_error.isEmpty(); }
    uint64_t Frames() const { return m_frames; }
    QString ErrorString() const { return m_error; }

private:
    SNDFILE* m_file = nullptr;
    uint64_t m_frames = 0;
    QString m_error;
};

} // namespace vaudio
