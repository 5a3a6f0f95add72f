/*
 * Reads any file libsndfile opens into 16-bit mono at a requested rate, averaging the channels and
 * resampling with libsamplerate. TWavWriter writes 16-bit mono WAV: Open, then Write as often as
 * needed, then Close or the destructor. After a short write it truncates the file to the whole
 * frames counted, keeps the first error text in m_error, and refuses later writes.
 */
#include "AudioFile.h"

#include <QFile>

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace vaudio {

namespace {
// Frames read from the file per pass.
constexpr sf_count_t kChunkFrames = 4096;

// The inverse of libsndfile's scaling, so 16-bit input comes back unchanged.
int16_t ToSample(float value)
{
    // 0.5 gives 16384 and -1.0 gives -32768, while 1.0 would be 32768 and is clamped to 32767.
    return int16_t(std::clamp(std::lrint(double(value) * 32768.0), -32768L, 32767L));
}
} // namespace

bool ReadMono(const QString& path, int rate, std::vector<int16_t>& samples, QString& error)
{
    samples.clear();
    SF_INFO info = {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        error = QString::fromUtf8(sf_strerror(nullptr));
        return false;
    }
    // Rejecting zero channels or rate also keeps the averaging and ratio below from dividing by
    // zero.
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        error = QStringLiteral("no audio in the file");
        return false;
    }
    std::vector<float> mono;
    // Interleaved: one float per channel for each frame.
    std::vector<float> chunk(size_t(kChunkFrames) * size_t(info.channels));
    for (;;) {
        const sf_count_t frames = sf_readf_float(file, chunk.data(), kChunkFrames);
        if (frames <= 0)
            break;
        for (sf_count_t frame = 0; frame < frames; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < info.channels; ++channel)
                sum += chunk[size_t(frame) * size_t(info.channels) + size_t(channel)];
            // A stereo frame of 0.5 and -0.1 becomes 0.2.
            mono.push_back(sum / float(info.channels));
        }
    }
    sf_close(file);
    // Empty input skips resampling and returns true with no samples.
    if (info.samplerate != rate && !mono.empty()) {
        const double ratio = double(rate) / double(info.samplerate);
        // 8000 Hz to 16000 Hz gives ratio 2, so 1000 input frames get 2016 output slots, leaving
        // 16 spare for rounding.
        std::vector<float> converted(size_t(std::ceil(double(mono.size()) * ratio)) + 16);
        SRC_DATA data = {};
        data.data_in = mono.data();
        data.input_frames = long(mono.size());
        data.data_out = converted.data();
        data.output_frames = long(converted.size());
        data.src_ratio = ratio;
        const int result = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1);
        // `samples` was cleared at the start, so it stays empty on this failure.
        if (result != 0) {
            error = QString::fromUtf8(src_strerror(result));
            return false;
        }
        converted.resize(size_t(data.output_frames_gen));
        mono.swap(converted);
    }
    samples.reserve(mono.size());
    for (float value : mono)
        samples.push_back(ToSample(value));
    return true;
}

TWavWriter::~TWavWriter()
{
    Close();
}

bool TWavWriter::Open(const QString& path, int rate, QString& error)
{
    // Closes any earlier file and forgets its error, so each file starts with a clean state.
    Close();
    m_error.clear();
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const bool existed = QFile::exists(path);
    // errno is reset so a value left by earlier calls is not reported as this open's cause.
    errno = 0;
    m_file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    m_frames = 0;
    if (m_file == nullptr) {
        error = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromUtf8(sf_strerror(nullptr));
        // A file that existed before is never removed.
        if (!existed)
            QFile::remove(path); // a header that could not be written leaves an empty file
        return false;
    }
    return true;
}

bool TWavWriter::Write(const int16_t* samples, size_t count)
{
    if (m_file == nullptr || Failed())
        return false;
    if (count == 0)
        return true;
    errno = 0;
    const sf_count_t written = sf_writef_short(m_file, samples, sf_count_t(count));
    // Captured at once, before later calls can change errno.
    const int writeError = errno;
    // A partial write still counts its whole frames, so the truncation below keeps them.
    if (written > 0)
        m_frames += uint64_t(written);
    if (written == sf_count_t(count))
        return true;
    m_error = writeError != 0 ? QString::fromLocal8Bit(std::strerror(writeError)) : QString::fromUtf8(sf_strerror(m_file));
    // A part of a sample may have reached the file: the file keeps the
    // whole samples written, and its header says so when it is closed.
    sf_count_t frames = sf_count_t(m_frames);
    sf_command(m_file, SFC_FILE_TRUNCATE, &frames, sizeof frames);
    return false;
}

bool TWavWriter::Close()
{
    if (m_file == nullptr)
        return true;
    const bool closed = sf_close(m_file) == 0;
    // Clearing the handle makes a second Close, such as the destructor's, return true.
    m_file = nullptr;
    // An earlier write error is kept in preference to this general text.
    if (!closed && m_error.isEmpty())
        m_error = QStringLiteral("the file could not be completed");
    return closed;
}

} // namespace vaudio
