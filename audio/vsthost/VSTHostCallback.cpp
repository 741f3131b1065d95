/*
 * Answers the calls that effects make to the host, with one switch on the opcode. Calls about
 * parameters, time, events, editor size and latency go through FindReadyAdapter to the adapter's
 * processor or editor, and fall back to a fixed answer when no ready adapter is found. Two scope
 * objects supply what is answered before that point: CEffectCreationScope holds the creation mutex
 * and sets the process-wide shell id, while CEffectAudioSettingsScope sets a rate and block size
 * that only its own thread sees. Both must end on the thread that began them, because they put
 * thread-local state back.
 */
#include "audio/vsthost/VSTHostCallback.h"

#include "audio/vsthost/VSTEditorAdapter.h"
#include "audio/vsthost/VSTPluginAdapter.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace Velto::Audio::VSTHost
{

namespace
{

// Atomic because the callback reads it on any thread without taking the creation mutex; it is 0
// outside a creation scope.
std::atomic<VstInt32> g_currentShellPluginID{0};

// Serialises effect creation: the current shell id belongs to one entry-point call at a time.
std::mutex& CreationLock()
{
    // A function-local static is built thread-safely on first use, so the mutex exists even for a
    // scope opened during static initialisation.
    static std::mutex lock;
    return lock;
}

// True on the thread running an entry point: resvd1 of the effect being made is not ours yet.
thread_local bool t_creatingEffect = false;

// The audio settings of the effect being made on this thread, 0 when unknown.
thread_local double t_creationSampleRate = 0.0;
thread_local int t_creationBlockSize = 0;

// The host texts as the callback hands them out: at most 63 characters and a NUL at byte 63.
void CopyHostText(void* ptr, const char* text)
{
    if (ptr == nullptr)
        return;
    auto* buffer = static_cast<char*>(ptr);
    // strncpy fills the unused part of the 63 bytes with zeros, so 64 bytes are written however
    // short the text is, and the effect's buffer must hold that many.
    std::strncpy(buffer, text, 63);
    buffer[63] = '\0';
}

bool CanDo(const char* text)
{
    static const char* const kCanDos[] = {"sizeWindow",          "sendVstEvents",    "sendVstMidiEvent",
                                          "receiveVstMidiEvent", "receiveVstEvents", "shellCategory",
                                          "sendVstTimeInfo"};
    for (const char* canDo : kCanDos)
    {
        if (std::strcmp(text, canDo) == 0)
            return true;
    }
    return false;
}

// The flag has to be tested before FromEffect looks at the effect. It belongs to the thread, not
// to one effect: while an entry point runs, a call for any other effect on this thread gets null
// too, and other threads are served as usual.
CVSTPluginAdapter* FindReadyAdapter(AEffect* effect)
{
    if (t_creatingEffect)
        return nullptr;
    CVSTPluginAdapter* adapter = CVSTPluginAdapter::FromEffect(effect);
    return adapter != nullptr && adapter->IsReady() ? adapter : nullptr;
}

CVSTAudioProcessor* FindReadyProcessor(AEffect* effect)
{
    CVSTPluginAdapter* adapter = FindReadyAdapter(effect);
    return adapter != nullptr ? &adapter->GetProcessor() : nullptr;
}

} // namespace

VstInt32 GetCurrentShellPluginID()
{
    return g_currentShellPluginID.load(std::memory_order_acquire);
}

// The outer values are saved in the initialisers, before the body overwrites them. A nested scope
// replaces both values and inherits neither: (0, 256) inside (48000, 512) leaves the rate at 0, so
// the callback answers 44100, not 48000.
CEffectAudioSettingsScope::CEffectAudioSettingsScope(double sampleRate, int blockSize)
    : m_previousRate(t_creationSampleRate), m_previousBlockSize(t_creationBlockSize)
{
    t_creationSampleRate = sampleRate > 0.0 ? sampleRate : 0.0;
    t_creationBlockSize = blockSize > 0 ? blockSize : 0;
}

CEffectAudioSettingsScope::~CEffectAudioSettingsScope()
{
    t_creationSampleRate = m_previousRate;
    t_creationBlockSize = m_previousBlockSize;
}

double CEffectAudioSettingsScope::GetSampleRate()
{
    return t_creationSampleRate;
}

int CEffectAudioSettingsScope::GetBlockSize()
{
    return t_creationBlockSize;
}

// The mutex is taken before the id is stored, so a waiting creation cannot replace the id of the
// running one. It is not recursive: a second scope on the same thread must not be opened inside
// this one.
CEffectCreationScope::CEffectCreationScope(VstInt32 shellId)
{
    CreationLock().lock();
    g_currentShellPluginID.store(shellId, std::memory_order_release);
    t_creatingEffect = true;
}

CEffectCreationScope::~CEffectCreationScope()
{
    // Unlocking comes last; otherwise the reset to 0 could wipe out the id the next creation has
    // just stored.
    t_creatingEffect = false;
    g_currentShellPluginID.store(0, std::memory_order_release);
    CreationLock().unlock();
}

VstIntPtr VSTHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    switch (opcode)
    {
    case audioMasterAutomate:
        // The new value is not passed on: the event only says that something changed, and
        // listeners read it with GetValue. An index outside the list is ignored.
        if (CVSTPluginAdapter* adapter = FindReadyAdapter(effect))
        {
            if (CVSTHostParamAdapter* param = adapter->GetProcessor().GetParamsAdapter().FindParam(index))
                param->NotifyValueChanged();
        }
        return 0;
    case audioMasterVersion:
        return kHostVSTVersion;
    case audioMasterCurrentId:
        return GetCurrentShellPluginID();
    case audioMasterGetTime:
        if (CVSTPluginAdapter* adapter = FindReadyAdapter(effect))
            return reinterpret_cast<VstIntPtr>(adapter->GetProcessor().AnswerTimeRequest());
        return 0;
    case audioMasterProcessEvents:
        if (CVSTPluginAdapter* adapter = FindReadyAdapter(effect))
            return adapter->GetProcessor().ReceiveEffectEvents(static_cast<const VstEvents*>(ptr)) ? 1 : 0;
        return 0;
    case audioMasterSizeWindow:
        if (CVSTPluginAdapter* adapter = FindReadyAdapter(effect))
        {
            if (CVSTEditorAdapter* editor = adapter->GetEditorAdapter())
            {
                // Polling is switched off before the size is applied, and stays off:
                // SetHostResizes can clear the flag but not set it again. The width arrives in
                // index and the height in value.
                editor->SetHostResizes(true);
                editor->SetSize(index, static_cast<std::int32_t>(value));
            }
        }
        return 1;
    case audioMasterIOChanged:
        // Effects announce a new latency this way, after a resume or from inside a block.
        if (CVSTAudioProcessor* processor = FindReadyProcessor(effect))
            return processor->OnIOChanged() ? 1 : 0;
        return 0;
    case audioMasterGetSampleRate:
        // The answer is a whole number, so a fraction is cut off: 44100.5 is answered as 44100.
        if (CVSTAudioProcessor* processor = FindReadyProcessor(effect))
            return static_cast<VstIntPtr>(static_cast<float>(processor->GetSampleRate()));
        if (t_creationSampleRate > 0.0)
            return static_cast<VstIntPtr>(static_cast<float>(t_creationSampleRate));
        return 44100;
    case audioMasterGetBlockSize:
        if (CVSTAudioProcessor* processor = FindReadyProcessor(effect))
        {
            // The 512 default no longer applies once the adapter is ready; a processor without a
            // positive block size is answered with 0.
            const int size = processor->GetMaxBlockSize();
            return size > 0 ? size : 0;
        }
        return t_creationBlockSize > 0 ? t_creationBlockSize : 512;
    case audioMasterGetVendorString:
        CopyHostText(ptr, kHostVendorString);
        return 0;
    case audioMasterGetProductString:
        CopyHostText(ptr, kHostProductString);
        return 0;
    case audioMasterGetVendorVersion:
        return kHostVendorVersion;
    case audioMasterCanDo:
        if (ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0)
        {
            // An effect that asks will tell its size changes itself.
            if (CVSTPluginAdapter* adapter = FindReadyAdapter(effect))
            {
                if (CVSTEditorAdapter* editor = adapter->GetEditorAdapter())
                    editor->SetHostResizes(true);
            }
        }
        return ptr != nullptr && CanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetLanguage:
        return kVstLangEnglish;
    case audioMasterBeginEdit:
        if (CVSTPluginAdapter* adapter = FindReadyAdapter(effect))
        {
            // Gestures begun by the framework arrive here as well, sent by
            // CVSTHostParamAdapter::StartCapture, so the started event fires from this one place.
            if (CVSTHostParamAdapter* param = adapter->GetProcessor().GetParamsAdapter().FindParam(index))
                param->OnBeginEdit();
        }
        return 0;
    case audioMasterEndEdit:
        if (CVSTPluginAdapter* adapter = FindReadyAdapter(effect))
        {
            if (CVSTHostParamAdapter* param = adapter->GetProcessor().GetParamsAdapter().FindParam(index))
                param->OnEndEdit();
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace Velto::Audio::VSTHost
