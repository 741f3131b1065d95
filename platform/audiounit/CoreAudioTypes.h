#pragma once

// Stand-in for the CoreAudio records that Audio Unit hosting passes around, and the host clock.
// Layouts are the Mac's 64-bit ones.

#include <cstddef>

#include "platform/carbon/MacTypes.h"

extern "C"
{

    struct AudioStreamBasicDescription
    {
        Float64 mSampleRate;
        UInt32 mFormatID;
        UInt32 mFormatFlags;
        UInt32 mBytesPerPacket;
        UInt32 mFramesPerPacket;
        UInt32 mBytesPerFrame;
        UInt32 mChannelsPerFrame;
        UInt32 mBitsPerChannel;
        UInt32 mReserved;
    };

    enum : UInt32
    {
        kAudioFormatLinearPCM = 0x6C70636D, // 'lpcm'
        kAudioFormatFlagIsFloat = 1u << 0,
        kAudioFormatFlagIsBigEndian = 1u << 1,
        kAudioFormatFlagIsSignedInteger = 1u << 2,
        kAudioFormatFlagIsPacked = 1u << 3,
        kAudioFormatFlagIsAlignedHigh = 1u << 4,
        kAudioFormatFlagIsNonInterleaved = 1u << 5,
        kAudioFormatFlagIsNonMixable = 1u << 6,
        kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked
    };

    struct AudioBuffer
    {
        UInt32 mNumberChannels;
        UInt32 mDataByteSize;
        void* mData;
    };

    // mNumberBuffers buffers follow in place; allocate with offsetof(AudioBufferList, mBuffers) +
    // n * sizeof(AudioBuffer) bytes (at least sizeof(AudioBufferList)).
    struct AudioBufferList
    {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[1];
    };

    struct SMPTETime
    {
        SInt16 mSubframes;
        SInt16 mSubframeDivisor;
        UInt32 mCounter;
        UInt32 mType;
        UInt32 mFlags;
        SInt16 mHours;
        SInt16 mMinutes;
        SInt16 mSeconds;
        SInt16 mFrames;
    };

    struct AudioTimeStamp
    {
        Float64 mSampleTime;
        UInt64 mHostTime;
        Float64 mRateScalar;
        UInt64 mWordClockTime;
        SMPTETime mSMPTETime;
        UInt32 mFlags;
        UInt32 mReserved;
    };

    enum : UInt32
    {
        kAudioTimeStampSampleTimeValid = 1u << 0,
        kAudioTimeStampHostTimeValid = 1u << 1,
        kAudioTimeStampRateScalarValid = 1u << 2,
        kAudioTimeStampWordClockTimeValid = 1u << 3,
        kAudioTimeStampSMPTETimeValid = 1u << 4,
        kAudioTimeStampSampleHostTimeValid = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid
    };

    // The host clock in its own units (here nanoseconds of the monotonic clock, unless a test set
    // the clock). Any thread.
    UInt64 AudioGetCurrentHostTime(void);
    Float64 AudioGetHostClockFrequency(void);
    UInt64 AudioConvertHostTimeToNanos(UInt64 hostTime);
    UInt64 AudioConvertNanosToHostTime(UInt64 nanos);

} // extern "C"

static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(sizeof(AudioBuffer) == 16);
static_assert(offsetof(AudioBufferList, mBuffers) == 8 && sizeof(AudioBufferList) == 24);
static_assert(sizeof(SMPTETime) == 24);
static_assert(sizeof(AudioTimeStamp) == 64 && offsetof(AudioTimeStamp, mFlags) == 56);
