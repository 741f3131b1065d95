#pragma once

// Audio for the offline host: sources a render reads block by block (a sound file, the generated
// test signal, a buffer), sinks it writes to (a sound file saved through a temporary file, a
// buffer), the levels of what passed, and the comparison of two renders. A render holds only a
// block's worth of either, so memory stays flat whatever the length of the file.

#include "host/OutputFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velto::OfflineHost
{

// How a float WAV file is laid out: its channels and rate, and for WAVE_FORMAT_EXTENSIBLE the
// speaker mask and whether the channels are Ambisonic B-format.
struct CWaveFormat
{
    int channels = 0;
    std::uint32_t sampleRate = 0;
    bool extensible = false;
    std::uint32_t mask = 0;
    bool ambisonic = false;
};

// Planar audio held whole in memory (tests and short signals).
struct CAudioBuffer
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    int GetChannelCount() const { return static_cast<int>(channels.size()); }
    int GetFrameCount() const { return channels.empty() ? 0 : static_cast<int>(channels[0].size()); }
    // Every channel resized to `frames`, new samples 0.
    void Resize(int channelCount, int frames);
};

// Where a render reads its input.
class IAudioSource
{
public:
    virtual ~IAudioSource() = default;
    virtual int GetChannelCount() const = 0;
    virtual double GetSampleRate() const = 0;
    virtual std::int64_t GetFrameCount() const = 0;
    // Reads the next frames, at most `frames`, into GetChannelCount() channels; how many were
    // read (0 at the end).
    virtual int Read(float* const* channels, int frames) = 0;
    // Back to the first frame; false when the source cannot go back.
    virtual bool Rewind() = 0;
};

// Where a render writes its output.
class IAudioSink
{
public:
    virtual ~IAudioSink() = default;
    // `count` channels of `frames` samples each. False once the sink has failed.
    virtual bool Write(const float* const* channels, int count, int frames) = 0;
};

class CBufferSource final : public IAudioSource
{
public:
    explicit CBufferSource(const CAudioBuffer& audio) : m_audio(audio) {}
    int GetChannelCount() const override { return m_audio.GetChannelCount(); }
    double GetSampleRate() const override { return m_audio.sampleRate; }
    std::int64_t GetFrameCount() const override { return m_audio.GetFrameCount(); }
    int Read(float* const* channels, int frames) override;
    bool Rewind() override;

private:
    const CAudioBuffer& m_audio;
    int m_position = 0;
};

// Appends what it is handed to a buffer (whose channel count follows the first write).
class CBufferSink final : public IAudioSink
{
public:
    explicit CBufferSink(CAudioBuffer& audio) : m_audio(audio) {}
    bool Write(const float* const* channels, int count, int frames) override;

private:
    CAudioBuffer& m_audio;
};

// Stereo, deterministic: a 220 Hz tone with a slow level swell on the left, a 330 Hz tone on the
// right, and short noise bursts on both every half second, all below -6 dBFS.
class CTestSignal final : public IAudioSource
{
public:
    CTestSignal(double sampleRate, double seconds);
    int GetChannelCount() const override { return 2; }
    double GetSampleRate() const override { return m_sampleRate; }
    std::int64_t GetFrameCount() const override { return m_frames; }
    int Read(float* const* channels, int frames) override;
    bool Rewind() override;

private:
    double m_sampleRate;
    std::int64_t m_frames;
    std::int64_t m_position = 0;
    std::uint32_t m_noise = 0;
};

// Where each channel of a file is heard: libsndfile's SF_CHANNEL_MAP_* positions, one per
// channel (empty when the file does not say), and whether the channels are Ambisonic B-format.
struct CChannelLayout
{
    std::vector<int> positions;
    bool ambisonic = false;
};

// Any format libsndfile reads, read in blocks.
class CSoundFileReader final : public IAudioSource
{
public:
    CSoundFileReader();
    CSoundFileReader(const CSoundFileReader&) = delete;
    CSoundFileReader& operator=(const CSoundFileReader&) = delete;
    ~CSoundFileReader() override;

    // False with the reason when the file cannot be read or holds no audio. A WAV file whose
    // header announces more samples than it holds is read as far as it goes, with a warning; one
    // whose data chunk gives no length (0 or all ones) up to the end of the file.
    bool Open(const char* path, std::string& error);
    // Why the file is not read as its header describes it ("" when it is).
    const std::string& GetWarning() const { return m_warning; }
    // The file's channel layout as its header gives it.
    const CChannelLayout& GetChannelLayout() const { return m_layout; }
    int GetChannelCount() const override { return m_channels; }
    double GetSampleRate() const override { return m_sampleRate; }
    std::int64_t GetFrameCount() const override { return m_frames; }
    // A read that fails before the announced end ends the file there, with a warning.
    int Read(float* const* channels, int frames) override;
    bool Rewind() override;

private:
    struct CUnsizedWave;

    void* m_file = nullptr; // SNDFILE
    // The file libsndfile reads through, when its data chunk gives no length.
    std::unique_ptr<CUnsizedWave> m_unsized;
    std::string m_path;
    int m_channels = 0;
    double m_sampleRate = 0.0;
    std::int64_t m_frames = 0;
    std::int64_t m_position = 0;
    std::vector<float> m_interleaved;
    std::string m_warning;
    CChannelLayout m_layout;
};

// A 32-bit float WAV file as common tools write one: the plain float format and a fact chunk for
// mono and stereo on their usual speakers, WAVE_FORMAT_EXTENSIBLE (with the speaker mask) for more
// channels, other speakers or Ambisonic channels. Nothing else is written (no PEAK chunk, whose
// time stamp would make two renders of the same differ), so the same render gives the same bytes.
// Written as an output file (OutputFile.h): through a temporary file beside it, put in place once
// whole, leaving nothing behind when it fails or the run is interrupted.
class CSoundFileWriter final : public IAudioSink
{
public:
    CSoundFileWriter() = default;
    CSoundFileWriter(const CSoundFileWriter&) = delete;
    CSoundFileWriter& operator=(const CSoundFileWriter&) = delete;
    // Removes the temporary file unless committed.
    ~CSoundFileWriter() override;

    // Creates the temporary file (so an unwritable place is known before anything is rendered);
    // false with the reason (COutputFile::Create). Speaker positions for the channels come from
    // `layout`, or the usual ones for the count (mono, stereo, 3.0, quad, 5.0, 5.1, 6.1, 7.1) when
    // it names none; positions no speaker mask can say in their order give a mask of none.
    bool Create(const char* path, int channels, double sampleRate, std::string& error,
                const CChannelLayout& layout = CChannelLayout());
    // Writes the first `channels` given to Create (silence for those `count` lacks). False, and
    // nothing more is written, when a write fails or the file would outgrow what a WAV file's
    // sizes can count (4 GiB).
    bool Write(const float* const* channels, int count, int frames) override;
    // Finishes the file and renames it over the path; false with the reason (the temporary file
    // is then removed).
    bool Commit(std::string& error);
    const std::string& GetPath() const { return m_file.GetPath(); }
    // The file written: the path, or the file its symbolic links lead to.
    const std::string& GetTarget() const { return m_file.GetTarget(); }
    // The temporary files of interrupted writers that Create removed.
    const std::vector<std::string>& GetRemovedLeftovers() const { return m_file.GetRemovedLeftovers(); }

    // The tag of a named temporary file: OUTPUT + kTemporaryTag + six letters or digits.
    static constexpr const char* kTemporaryTag = COutputFile::kTemporaryTag;

private:
    void Abandon();

    COutputFile m_file{"the render"};
    // Open for writing: created and neither failed nor committed.
    bool m_open = false;
    int m_channels = 0;
    CWaveFormat m_format;
    std::uint64_t m_frames = 0;
    std::vector<float> m_interleaved;
    std::vector<unsigned char> m_bytes;
    std::string m_error;
};

// Whole files, for tests and short signals.
bool ReadSoundFile(const char* path, CAudioBuffer& audio, std::string& error);
bool WriteSoundFile(const char* path, const CAudioBuffer& audio, std::string& error);
CAudioBuffer MakeTestSignal(double sampleRate, double seconds);

// The largest absolute finite sample over all channels.
float PeakLevel(const CAudioBuffer& audio);
// 20 log10 of a level; -inf for 0.
double ToDecibels(double level);

// Levels of the audio that passed: the peak of the finite samples and how many were not finite.
struct CSignalLevels
{
    float peak = 0.0f;
    std::int64_t nonFinite = 0;
    std::int64_t samples = 0;

    void Add(const float* const* channels, int count, int frames);
};

// Two renders compared sample by sample. Samples are equal when both are NaN or both compare
// equal (infinities of one sign included); a NaN or infinity against anything else differs
// without bound.
struct CRenderComparison
{
    std::int64_t differing = 0;
    std::int64_t compared = 0;
    // The largest difference between two finite samples; infinity when a non-finite one differs.
    double largest = 0.0;
    // Samples one side had and the other lacked.
    std::int64_t unmatched = 0;

    void Add(const float* a, const float* b, int frames);
    bool Identical() const { return differing == 0 && unmatched == 0; }
};

// A sink comparing what it is handed with the same channels read from a source.
class CComparingSink final : public IAudioSink
{
public:
    CComparingSink(IAudioSource& reference, int channels);
    bool Write(const float* const* channels, int count, int frames) override;
    // Counts what the reference holds beyond what was written.
    void Finish();
    const CRenderComparison& GetComparison() const { return m_comparison; }
    const CSignalLevels& GetLevels() const { return m_levels; }

private:
    IAudioSource& m_reference;
    int m_channels;
    std::vector<std::vector<float>> m_buffers;
    std::vector<float*> m_pointers;
    CRenderComparison m_comparison;
    CSignalLevels m_levels;
};

} // namespace Velto::OfflineHost
