#pragma once

// Free utilities on streams and stream lists: gain, sum, copy, clear, silence tests and fades.
// `count` is a number of samples, which callers keep within the length of every stream they pass.
// Silent sources are skipped where that is exact; stride-0 streams hold one value for all their
// samples and are treated as such. None allocates; all run on the audio thread.
//
// Lists are paired index by index up to the shorter one; what happens to the rest is said per
// function. Functions that read "the last stream" of a list read silence from an empty list.

#include "audio/dsp/AudioStream.h"
#include "audio/dsp/DynamicAudioStream.h"
#include "core/Collection.h"

#include <cfloat>
#include <cmath>

namespace Velto::Audio::DSP
{

// A zero or subnormal value becomes +0.0 (its exponent bits are all zero); others pass.
inline float FlushDenormal(float y)
{
    return std::fabs(y) < FLT_MIN ? 0.0f : y;
}

// Multiplies `count` samples by gain; below 1.0 no subnormal product is stored. A stride-0 stream
// has its one value scaled once. A silent stream covered whole is left alone.
void ApplyGain(IAudioStream& stream, float gain, int count);
void ApplyGain(IAudioStreams& streams, float gain, int count);

// destination += source, skipped for a silent source.
void AddStream(const IAudioStream& source, IAudioStream& destination, int count);
// Further destinations receive the last source.
void AddStreams(const IAudioStreams& source, IAudioStreams& destination, int count);

// Stream lists that own their streams, as filters keep them for their own work.
using CDynamicStreams = Velto::CoreUtilities::TDynamicCollection<CDynamicAudioStream, IAudioStream, IAudioStreams>;
// The same as the form above, on the lists' own streams, without asking each stream through its
// interface: a chain sums several such lists a block.
void AddStreams(const CDynamicStreams& source, CDynamicStreams& destination, int count);
// AddStreams, then ApplyGain over every destination stream: for the last of several lists summed
// and averaged, in one pass where the gain's own pass would be the flushing one (below unity, the
// thread flushing denormals), with the same results.
void AddStreamsScaled(const CDynamicStreams& source, CDynamicStreams& destination, int count, float gain);

// A silent source covering a destination of exactly `count` samples only flags it silent.
void CopyStream(const IAudioStream& source, IAudioStream& destination, int count);
// Further destinations receive a copy of the last source; nothing at all from an empty source list.
void CopyStreams(const IAudioStreams& source, IAudioStreams& destination, int count);
// Further destinations (all of them for an empty source list) are cleared.
void CopyStreamsAndClear(const IAudioStreams& source, IAudioStreams& destination, int count);

// Flags the stream silent when count covers it, else zeroes `count` samples.
void ClearStream(IAudioStream& stream, int count);
// Zeroes every sample and flags the stream silent.
void SilenceStream(IAudioStream& stream);
void SilenceStreams(IAudioStreams& streams);

// True when no sample's magnitude exceeds the threshold (a silent stream is below).
bool IsStreamBelow(const IAudioStream& stream, float threshold);
bool AreStreamsBelow(const IAudioStreams& streams, float threshold);

// True when the address ranges the two streams span intersect.
bool StreamsOverlap(const IAudioStream& a, const IAudioStream& b);

// out = (b - a) * p + a per sample, p moving by increment and held within 0..1 (a step that ends
// within half a step of 0 or 1 lands on it, so that rounding never lengthens a ramp), restarted from
// `position` for every output; outputs past the shorter list reuse its last stream. A negative
// maximum processes every output. The position reached is written back; the answer is true while
// it lies strictly between 0 and 1.
bool CrossfadeStreams(const IAudioStreams& a, const IAudioStreams& b, IAudioStreams& out, int count,
                      float& position, float increment, int maxOutputs);
// out = input * p, with the same course and answer as CrossfadeStreams.
bool FadeStreams(const IAudioStreams& input, IAudioStreams& output, int count, float& position,
                 float increment);

} // namespace Velto::Audio::DSP
