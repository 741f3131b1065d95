/*
 * Wraps one plug-in's component, controller and processor as a framework plug-in, from hooking the
 * parts together to tearing them down. The constructor connects component and controller, copies
 * the component's state across, then builds the processor, the handler, the editor and last the
 * presets, since each step uses what the earlier ones made. Saving and loading go through a
 * refused-record keeper that shares one writer of the plug-in's own state, so a rejected record
 * can stand in for it. The destructor must finish with the plug-in's objects before it leaves the
 * module whose code they run.
 */
#include "audio/vst3host/VST3PluginAdapter.h"

#include "audio/vst3host/VST3EditorAdapter.h"
#include "audio/vst3host/VST3InterfaceHelpers.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "audio/vst3host/VST3Text.h"
#include "core/Bundle.h"
#include "platform/vst3/IMessage.h"
#include "platform/vst3/IUnitInfo.h"
#include "platform/vst3/MemoryStream.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace Velto::Audio::VST3Host
{

namespace
{

using Steinberg::kResultOk;

// A stream the plug-in writes its state into; released at the end of the scope.
struct SGrowingStream
{
    SGrowingStream() : stream(new Steinberg::MemoryStream()) {}
    ~SGrowingStream() { stream->release(); }
    // A copy would release the same single reference a second time.
    SGrowingStream(const SGrowingStream&) = delete;
    SGrowingStream& operator=(const SGrowingStream&) = delete;
    Steinberg::MemoryStream* stream;
};

// A stream that reads a block the caller keeps.
struct SReadStream
{
    // The stream reads the block in place, so the block must outlive this object; DeSerializeFrom
    // declares the owning pointer first for that reason.
    SReadStream(void* data, std::int32_t length) : stream(new Steinberg::MemoryStream(data, length)) {}
    ~SReadStream() { stream->release(); }
    SReadStream(const SReadStream&) = delete;
    SReadStream& operator=(const SReadStream&) = delete;
    // Reading leaves the position past the data, so a second reader of the same stream needs this
    // first.
    bool Rewind() { return stream->seek(0, Steinberg::kIBSeekSet, nullptr) == kResultOk; }
    Steinberg::MemoryStream* stream;
};

bool WriteStream(Serialization::IWriteDataStream& out, const char* key, const Steinberg::MemoryStream& stream)
{
    const Steinberg::TSize size = stream.getSize();
    // The data stream takes a 32-bit length, so a block of 2147483648 bytes is refused here rather
    // than cut short by the cast.
    if (size < 0 || size > INT32_MAX)
        return false;
    return out.WriteData(key, stream.getData(), static_cast<std::int32_t>(size));
}

// A plug-in's answer as the interface names it, for reports.
std::string ResultText(Steinberg::tresult result)
{
    // Both callers pass only answers other than kResultOk, so success has no case; a code not
    // listed comes out as its decimal number.
    switch (result)
    {
    case Steinberg::kNoInterface:
        return "kNoInterface";
    case Steinberg::kResultFalse:
        return "kResultFalse";
    case Steinberg::kInvalidArgument:
        return "kInvalidArgument";
    case Steinberg::kNotImplemented:
        return "kNotImplemented";
    case Steinberg::kInternalError:
        return "kInternalError";
    case Steinberg::kNotInitialized:
        return "kNotInitialized";
    case Steinberg::kOutOfMemory:
        return "kOutOfMemory";
    default:
        return std::to_string(result);
    }
}

struct SCategoryPrefix
{
    const char* prefix;
    int category;
};

} // namespace

int GetVST3CategoryCode(const char* subCategories)
{
    // The first matching prefix wins, so the bare "Fx" has to stay last or it would swallow the
    // finer entries. "Fx|Reverb|Stereo" gives the reverb category, "Fx|EQ" falls through to the
    // plain effect, and "Spatial|Fx" matches nothing because only the start of the text is
    // compared.
    static const SCategoryPrefix kPrefixes[] = {
        {"Fx|Analyzer", DSP::kCategoryAnalyzer},     {"Fx|Dynamics", DSP::kCategoryDynamics},
        {"Fx|Filter", DSP::kCategoryFilter},         {"Fx|Distortion", DSP::kCategoryDistortion},
        {"Fx|Delay", DSP::kCategoryDelay},           {"Fx|Reverb", DSP::kCategoryReverb},
        {"Fx|Modulation", DSP::kCategoryModulation}, {"Instrument", DSP::kCategoryInstrument},
        {"Fx|Generator", DSP::kCategoryGenerator},   {"Fx", DSP::kCategoryEffect},
    };
    if (subCategories == nullptr)
        return DSP::kCategoryOther;
    for (const SCategoryPrefix& entry : kPrefixes)
    {
        if (std::strncmp(subCategories, entry.prefix, std::strlen(entry.prefix)) == 0)
            return entry.category;
    }
    return DSP::kCategoryOther;
}

CVST3PluginAdapter::CVST3PluginAdapter(Steinberg::Vst::IComponent* component,
                                       Steinberg::Vst::IAudioProcessor* processor,
                                       Steinberg::Vst::IEditController* controller,
                                       CVST3HostApplication* hostApplication, CFBundleRef bundle,
                                       const DSP::IConstFilterProductInfo& productInfo)
    : m_bundle(bundle), m_component(component), m_controller(controller), m_hostApplication(hostApplication)
{
    m_component->addRef();
    if (m_controller != nullptr)
    {
        m_controller->addRef();
        // Has to be settled before ConnectParts, which would otherwise connect a single object to
        // itself.
        m_singleObject = SameObject(m_component, m_controller);
    }
    ConnectParts(true);

    if (m_controller != nullptr)
    {
        // The controller starts without knowing the component's values, so it is given them
        // through a stream. The rewind matters: after getState the position is at the end, and the
        // controller would read nothing. A component that gives no state just leaves the
        // controller as it is.
        SGrowingStream state;
        if (m_component->getState(state.stream) == kResultOk &&
            state.stream->seek(0, Steinberg::kIBSeekSet, nullptr) == kResultOk)
            m_controller->setComponentState(state.stream);
    }

    m_processor = std::make_unique<CVST3AudioProcessor>(processor, m_component, m_controller);
    m_productInfo = productInfo;

    if (m_controller != nullptr)
    {
        // The handler points into the processor and its parameters, so it can only be made once
        // the processor exists; the destructor clears that link before the processor goes.
        m_handler = new CVST3ComponentHandler(&m_processor->GetParamsAdapter(), m_processor.get());
        m_controller->setComponentHandler(m_handler);
        if (auto* controller2 = Query<Steinberg::Vst::IEditController2>(m_controller))
        {
            controller2->setKnobMode(Steinberg::Vst::kLinearMode);
            controller2->release();
        }
        if (Steinberg::IPlugView* view = m_controller->createView(Steinberg::Vst::ViewType::kEditor))
        {
            if (CVST3EditorAdapter::IsViewSupported(view))
                m_editor = new CVST3EditorAdapter(view);
            // The reference createView returned is dropped whether or not an adapter was made for
            // the view.
            view->release();
        }
    }
    // Each preset receives the controller and the handler, so this comes after both are in place.
    BuildPresets();
}

Plugin::IPluginEditor* CVST3PluginAdapter::GetEditor()
{
    return m_editor;
}

CVST3PluginAdapter::~CVST3PluginAdapter()
{
    // Late calls from the plug-in reach nothing from here on.
    if (m_handler != nullptr)
        m_handler->ClearOwner();
    ConnectParts(false);
    m_processor->Release();
    // The view goes while the plug-in is still initialised.
    if (m_editor != nullptr)
        m_editor->ReleaseView();
    if (m_controller != nullptr)
    {
        // For a single object the component's terminate below does this job; calling it here too
        // would terminate the object twice. The reference is still released, since the constructor
        // took one on each pointer.
        if (!m_singleObject)
            m_controller->terminate();
        m_controller->release();
        m_controller = nullptr;
    }
    m_component->terminate();
    m_component->release();
    m_component = nullptr;
    if (m_handler != nullptr)
        m_handler->release();
    m_handler = nullptr;
    if (m_editor != nullptr)
        m_editor->release();
    m_editor = nullptr;
    m_presets.GetVector().SetSize(0, false);
    m_processor.reset();
    // The plug-in was initialised with this host object and may use it up to terminate, so it is
    // deleted only after that.
    m_hostApplication.reset();
    LeaveVST3Module(m_bundle);
    System::ReleaseBundle(m_bundle);
}

void CVST3PluginAdapter::ConnectParts(bool connect)
{
    // With a null controller or a single object there are no two sides to connect.
    if (m_controller == nullptr || m_singleObject)
        return;
    // The connection points are queried anew for connecting and for disconnecting, and released
    // each time, so no extra reference outlives the call. Unless both sides offer the interface,
    // neither is called.
    auto* componentPoint = Query<Steinberg::Vst::IConnectionPoint>(m_component);
    auto* controllerPoint = Query<Steinberg::Vst::IConnectionPoint>(m_controller);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        if (connect)
        {
            controllerPoint->connect(componentPoint);
            componentPoint->connect(controllerPoint);
        }
        else
        {
            controllerPoint->disconnect(componentPoint);
            componentPoint->disconnect(controllerPoint);
        }
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
}

void CVST3PluginAdapter::BuildPresets()
{
    if (m_controller == nullptr)
        return;
    CVST3HostParamsAdapter& params = m_processor->GetParamsAdapter();
    Steinberg::Vst::ParameterInfo program{};
    bool found = false;
    // Takes the first program-change parameter of the root unit; its id is what every preset will
    // set. Without one there is no way to select a program, so the list stays empty.
    for (int i = 0; i < params.GetParamCount() && !found; ++i)
    {
        Steinberg::Vst::ParameterInfo info{};
        if (m_controller->getParameterInfo(i, info) != kResultOk)
            continue;
        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0 &&
            info.unitId == Steinberg::Vst::kRootUnitId)
        {
            program = info;
            found = true;
        }
    }
    if (!found)
        return;
    auto* units = Query<Steinberg::Vst::IUnitInfo>(m_controller);
    if (units == nullptr)
        return;
    // Stays at this value when the root unit is not found or names no list, which makes listCount
    // zero and skips the search below.
    Steinberg::Vst::ProgramListID listId = Steinberg::Vst::kNoProgramListId;
    // Counts come from the plug-in: a negative one is treated as zero, and the loops stop at
    // kMaxVST3Params however large the answer is.
    const int unitCount = std::max<int>(units->getUnitCount(), 0);
    for (int u = 0; u < unitCount && u < kMaxVST3Params; ++u)
    {
        Steinberg::Vst::UnitInfo unit{};
        if (units->getUnitInfo(u, unit) == kResultOk && unit.id == Steinberg::Vst::kRootUnitId)
        {
            listId = unit.programListId;
            break;
        }
    }
    const int listCount =
        listId != Steinberg::Vst::kNoProgramListId ? std::max<int>(units->getProgramListCount(), 0) : 0;
    for (int l = 0; l < listCount && l < kMaxVST3Params; ++l)
    {
        Steinberg::Vst::ProgramListInfo list{};
        if (units->getProgramListInfo(l, list) != kResultOk || list.id != listId)
            continue;
        const int count = std::clamp<int>(list.programCount, 0, kMaxVST3Params);
        auto& presets = m_presets.GetVector();
        presets.SetSize(count, false);
        for (int p = 0; p < count; ++p)
        {
            Steinberg::Vst::String128 name{};
            // An unnamed program still gets its preset, with an empty name, so that preset p keeps
            // matching program p.
            if (units->getProgramName(listId, p, name) != kResultOk)
                name[0] = 0;
            // Spreads the programs evenly over the normalised range 0 to 1: with 5 programs, p = 2
            // gives 2 / 4 = 0.5 and p = 4 gives 1. A list of one program would divide by zero, so
            // it gets 0.
            const double value = count > 1 ? static_cast<double>(p) / (count - 1) : 0.0;
            presets[p] =
                CVST3Preset(UTF16ToUTF8(name, kString128Size).GetString(),
                            static_cast<Steinberg::int32>(program.id), value, m_controller, m_handler);
        }
        // Ends the search at the first list with the wanted id, and still reaches the release of
        // units below.
        break;
    }
    units->release();
}

bool CVST3PluginAdapter::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    // The keeper decides between the kept record and the plug-in's own; the callback writes the
    // latter on demand.
    return m_refused.Write(stream, [this](Serialization::IWriteDataStream& own) { return WriteOwnState(own); });
}

bool CVST3PluginAdapter::WriteOwnState(Serialization::IWriteDataStream& stream) const
{
    // An edit not yet sent to the component would be missing from its state.
    m_processor->FlushParameterChanges();
    bool written = stream.WriteInt("version", kStateVersion);
    // The write stands left of the && so that it runs even after an earlier failure; swapping the
    // operands would skip the remaining keys once one had failed.
    written = stream.WriteBool("bypassed", m_processor->IsBypassed()) && written;
    {
        SGrowingStream state;
        if (m_component->getState(state.stream) == kResultOk)
            written = WriteStream(stream, "chunk", *state.stream) && written;
        else
            written = false;
    }
    if (m_controller != nullptr)
    {
        SGrowingStream state;
        // A controller that gives no state does not fail the save, unlike the component above; a
        // state it did give but that could not be written does.
        if (m_controller->getState(state.stream) == kResultOk)
            written = WriteStream(stream, "controllerChunk", *state.stream) && written;
    }
    return written;
}

bool CVST3PluginAdapter::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    std::int32_t version = 0;
    bool complete = stream.ReadInt("version", version);

    // Starts from the current bypass.
    bool bypassed = m_processor->IsBypassed();
    if (stream.ReadBool("bypassed", bypassed))
        m_processor->SetBypass(bypassed);
    else
        complete = false;

    // Cleared on every load, so the text speaks only of the latest one.
    m_stateRefusal.clear();
    unsigned char* data = nullptr;
    std::int32_t length = 0;
    const bool hasChunk = stream.ReadData("chunk", data, length);
    // Takes over the array ReadData handed out, so every return below frees it.
    const std::unique_ptr<unsigned char[]> chunk(data);
    // Only the key's presence counts: a chunk of length 0 keeps the load complete, yet setState is
    // not called for it.
    complete = hasChunk && complete;
    bool stateSet = false;
    if (hasChunk && chunk != nullptr && length > 0)
    {
        SReadStream state(chunk.get(), length);
        const Steinberg::tresult answer = m_component->setState(state.stream);
        // Its controller's state belongs with the component state it refused: neither is given.
        if (answer != Steinberg::kResultOk)
        {
            m_stateRefusal =
                "its component refused its saved state (setState answered " + ResultText(answer) + ")";
            KeepRefusedRecord(stream);
            return false;
        }
        stateSet = true;
        // The controller reads the same bytes the component has just consumed, hence the rewind.
        // This comes before the controller's own chunk, which is applied on top.
        if (m_controller != nullptr && state.Rewind())
            m_controller->setComponentState(state.stream);
    }

    if (m_controller != nullptr)
    {
        unsigned char* controllerData = nullptr;
        std::int32_t controllerLength = 0;
        // A missing controller chunk does not clear complete, because a save leaves the key out
        // when the controller gives no state.
        const bool hasControllerChunk = stream.ReadData("controllerChunk", controllerData, controllerLength);
        const std::unique_ptr<unsigned char[]> controllerChunk(controllerData);
        if (hasControllerChunk && controllerChunk != nullptr && controllerLength > 0)
        {
            SReadStream state(controllerChunk.get(), controllerLength);
            const Steinberg::tresult answer = m_controller->setState(state.stream);
            if (answer != Steinberg::kResultOk)
                m_stateRefusal =
                    "its controller refused its saved state (setState answered " + ResultText(answer) + ")";
            // Set even when the controller refused, so the values are still resynchronised; the
            // refusal text then keeps the branch below from forgetting the record.
            stateSet = true;
        }
    }
    // The component has the values of its new state: the host's record of what it sent follows.
    if (stateSet)
        m_processor->ResyncValues();
    // Comes after the resync, because keeping the record calls WriteOwnState, or hands it on, and
    // that flushes pending parameter changes. A load that gave the plug-in no state at all leaves
    // an earlier kept record untouched.
    if (!m_stateRefusal.empty())
        KeepRefusedRecord(stream);
    else if (stateSet)
        m_refused.Forget();
    // An incremental stream may leave keys out: one without "bypassed" still returns true, while a
    // full one returns false.
    return (complete && m_stateRefusal.empty()) || stream.IsIncremental();
}

void CVST3PluginAdapter::KeepRefusedRecord(const Serialization::IReadDataStream& stream)
{
    // Uses the same writer as SerializeTo, so that the plug-in's own state has the same form in
    // both places.
    m_refused.Keep(stream, [this](Serialization::IWriteDataStream& own) { return WriteOwnState(own); });
}

} // namespace Velto::Audio::VST3Host
