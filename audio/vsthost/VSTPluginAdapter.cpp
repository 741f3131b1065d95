#include "audio/vsthost/VSTPluginAdapter.h"

#include "audio/vsthost/VSTEditorAdapter.h"
#include "audio/vsthost/VSTEffect.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "core/Bundle.h"
#include "serialization/StorableText.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace Velto::Audio::VSTHost
{

namespace
{

constexpr int kProductTextSize = 255;
constexpr int kProgramNameSize = 96;

// Claims the effect for the adapter before anything else talks to it, then opens it.
AEffect* OpenEffect(AEffect* effect, CVSTPluginAdapter* adapter)
{
    effect->resvd1 = reinterpret_cast<VstIntPtr>(adapter);
    effect->resvd2 = 0;
    Dispatch(effect, effOpen);
    return effect;
}

// "p" followed by the decimal index.
struct SParamKey
{
    explicit SParamKey(int index) { *std::to_chars(text + 1, text + sizeof(text) - 1, index).ptr = '\0'; }
    char text[16] = "p";
};

} // namespace

int CVSTPluginAdapter::GetCategoryCode(VstIntPtr category, VstInt32 flags)
{
    int code = DSP::kCategoryOther;
    switch (category)
    {
    case kPlugCategUnknown:
        code = DSP::kCategoryUnclassified;
        break;
    case kPlugCategEffect:
        code = DSP::kCategoryEffect;
        break;
    case kPlugCategSynth:
        code = DSP::kCategoryInstrument;
        break;
    case kPlugCategAnalysis:
        code = DSP::kCategoryAnalyzer;
        break;
    case kPlugCategMastering:
        code = DSP::kCategoryDynamics;
        break;
    case kPlugCategRoomFx:
        code = DSP::kCategoryReverb;
        break;
    case kPlugCategGenerator:
        code = DSP::kCategoryGenerator;
        break;
    default:
        break;
    }
    if ((flags & effFlagsIsSynth) != 0)
        code = DSP::kCategoryInstrument;
    return code;
}

CVSTPluginAdapter::CVSTPluginAdapter(AEffect* effect, CFBundleRef bundle, const char* fileName)
    : m_productInfo(nullptr, nullptr, nullptr, nullptr, nullptr, DSP::kCategoryUnclassified),
      m_bundle(bundle), m_effect(OpenEffect(effect, this)), m_processor(effect, &VSTHostCallback)
{
    m_ready.store(true, std::memory_order_release);

    char text[kProductTextSize];
    ReadEffectText(m_effect, effGetEffectName, 0, text, kProductTextSize);
    m_productInfo.SetName(text[0] != '\0' ? text : fileName);
    ReadEffectText(m_effect, effGetVendorString, 0, text, kProductTextSize);
    m_productInfo.SetVendor(text);
    m_productInfo.SetCopyright(text);
    ReadEffectText(m_effect, effGetProductString, 0, text, kProductTextSize);
    m_productInfo.SetComment(text);
    m_productInfo.SetCategory(GetCategoryCode(Dispatch(m_effect, effGetPlugCategory), m_effect->flags));

    const VstInt32 programs = GetEffectProgramCount(m_effect);
    m_presets.GetVector().SetSize(programs, false);
    for (VstInt32 i = 0; i < programs; ++i)
        m_presets.GetVector()[i] = CVSTPreset(i, m_effect, &m_processor.GetParamsAdapter());

    if ((m_effect->flags & effFlagsHasEditor) != 0)
        m_editor = std::make_unique<CVSTEditorAdapter>(m_effect);
}

CVSTPluginAdapter::~CVSTPluginAdapter()
{
    m_editor.reset();
    m_ready.store(false, std::memory_order_release);
    m_effect->resvd1 = 0;
    // An effect is suspended before it is closed, as it would be by any host: many release in
    // effMainsChanged 0 what they took as they were resumed.
    m_processor.Stop();
    Dispatch(m_effect, effClose);
    System::ReleaseBundle(m_bundle);
}

Plugin::IPluginEditor* CVSTPluginAdapter::GetEditor()
{
    return m_editor.get();
}

bool CVSTPluginAdapter::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteInt("version", kStateVersion);
    written = stream.WriteBool("bypassed", m_processor.IsBypassed()) && written;
    written = stream.WriteInt("uniqueID", m_effect->uniqueID) && written;
    if ((m_effect->flags & effFlagsProgramChunks) != 0)
    {
        void* chunk = nullptr;
        const VstIntPtr size = Dispatch(m_effect, effGetChunk, 0, 0, &chunk);
        // No chunk at all is an empty state; a size without data, or one we cannot store, is not.
        if (size > 0 && chunk != nullptr && size <= INT32_MAX)
            written = stream.WriteData("chunk", chunk, static_cast<std::int32_t>(size)) && written;
        else if (size > 0)
            written = false;
    }
    else
    {
        const auto& params = m_processor.GetParams();
        for (int i = 0; i < params.GetCount(); ++i)
            written = stream.WriteDouble(SParamKey(i).text, params.GetAt(i).GetValue()) && written;
    }
    written =
        stream.WriteInt("programNumber", static_cast<std::int32_t>(Dispatch(m_effect, effGetProgram))) &&
        written;
    char name[kProgramNameSize];
    ReadEffectText(m_effect, effGetProgramName, 0, name, kProgramNameSize);
    written = stream.WriteString("programName", Serialization::StorableText(name).GetString()) && written;
    return written;
}

bool CVSTPluginAdapter::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // The identity is checked before anything is applied: a record of another effect changes nothing.
    std::int32_t uniqueID = 0;
    const bool hasUniqueID = stream.ReadInt("uniqueID", uniqueID);
    if (hasUniqueID && uniqueID != m_effect->uniqueID)
        return false;

    std::int32_t version = 0;
    if (stream.ReadInt("version", version))
        m_stateVersion = version;
    else if (!stream.IsIncremental())
        m_stateVersion = 1;

    bool bypassed = false;
    bool applied = stream.ReadBool("bypassed", bypassed);
    if (applied)
        m_processor.SetBypass(bypassed);
    if (!hasUniqueID)
        applied = false;

    // The chunk sent, kept for as long as a program selection may need it again.
    std::unique_ptr<unsigned char[]> chunk;
    std::uint32_t chunkLength = 0;
    const VstIntPtr chunkIndex = m_stateVersion < 2 ? 1 : 0;
    if ((m_effect->flags & effFlagsProgramChunks) != 0)
    {
        // Effects that keep their state as text read the chunk as a C string: one spare zero byte
        // after it (not counted in its size) keeps them inside the block.
        std::uint32_t length = 0;
        bool hasChunk = stream.ReadDataInto("chunk", nullptr, length);
        if (hasChunk && length > 0)
        {
            if (length < static_cast<std::uint32_t>(INT32_MAX))
                chunk.reset(new (std::nothrow) unsigned char[length + 1]);
            std::uint32_t capacity = length;
            hasChunk =
                chunk != nullptr && stream.ReadDataInto("chunk", chunk.get(), capacity) && capacity == length;
            if (hasChunk)
            {
                chunk[length] = 0;
                chunkLength = length;
                Dispatch(m_effect, effSetChunk, chunkIndex, static_cast<VstIntPtr>(length), chunk.get());
            }
            else
                chunk.reset();
        }
        applied = hasChunk && applied;
    }

    if (m_stateVersion >= 2)
    {
        // Effects index their programs unchecked: only a program they have is selected. A chunk
        // holds the sound itself, and many effects load a program's own sound over what plays
        // when it is selected (synthesizers that keep a bank, amsynth among them): after a chunk
        // the program is selected only where the effect is not in it already, and the chunk then
        // put back in force.
        std::int32_t program = 0;
        if (stream.ReadInt("programNumber", program))
        {
            if (program < 0 || program >= GetEffectProgramCount(m_effect))
                applied = false;
            else if (chunk == nullptr || Dispatch(m_effect, effGetProgram) != program)
            {
                Dispatch(m_effect, effSetProgram, 0, program);
                if (chunk != nullptr)
                    Dispatch(m_effect, effSetChunk, chunkIndex, static_cast<VstIntPtr>(chunkLength), chunk.get());
            }
        }
        char* text = nullptr;
        if (stream.ReadString("programName", text) && text != nullptr)
        {
            std::unique_ptr<char[]> owned(text);
            // Effects keep program names in small buffers: never hand them more than we read back.
            const Core::CCharString storable = Serialization::StorableText(owned.get());
            char name[kProgramNameSize] = {};
            std::strncpy(name, storable.GetString(), kProgramNameSize - 1);
            Dispatch(m_effect, effSetProgramName, 0, 0, name);
        }
    }

    if ((m_effect->flags & effFlagsProgramChunks) == 0)
    {
        auto& params = m_processor.GetParamsAdapter();
        for (int i = 0; i < params.GetCount(); ++i)
        {
            double value = 0.0;
            const bool read = stream.ReadDouble(SParamKey(i).text, value);
            if (read)
                params.GetItem(i)->Restore(value); // NaN ignored, clamped to 0..1
            applied = read && applied;
        }
    }
    return applied || stream.IsIncremental();
}

} // namespace Velto::Audio::VSTHost
