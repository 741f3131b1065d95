#pragma once

// One insert of the plug-in in the Pro Tools host: the real-time MIDI effect process the host's
// effect type creates, owning the instance's framework side (CRTASPluginInstance). It gives the
// host its controls (control 1 the master bypass 'bypa' standing for the core's input parameter 0,
// then one control per further input parameter, then one per output parameter), its processing
// configuration, render call, latency, page table and state chunk, and registers as the host's
// MIDI client with one input and one output node. Its host view draws nothing: when the core has a
// GUI, the plug-in window over the host window (CRTASPluginViewHelper) shows it and answers the
// view's size.
//
// Threads: construction, Initialize, controls, chunks, idle and destruction on the host's main
// thread; RenderAudio on its audio thread.

#include "audio/plugin/AudioPluginInternals.h"
#include "core/Command.h"
#include "protools/adapter/RTASParamAdapter.h"
#include "protools/adapter/RTASViewInstance.h"
#include "protools/library/process/EffectProcessMIDI.h"
#include "protools/library/process/EffectProcessRTAS.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CEffectMIDINodeClient;
class CEffectType;
class CPlugInView;

namespace VeltoExt::RTASPlugin
{

class CRTASCustomPluginGUI;
class CRTASPluginControl;
class CRTASPluginInstance;
class CRTASPluginViewHelper;

// What the bundle's product gives every instance: the record its plug-in core is built from.
struct SRTASProduct
{
    Velto::Audio::Plugin::CPluginInternalsParams (*makeParams)() = nullptr;
    std::uint32_t manufacturerCode = 0;
};

// Set once by the bundle's group hook, before the host creates instances.
void SetRTASProduct(const SRTASProduct& product);
const SRTASProduct& GetRTASProduct();

class CRTASEffectProcess : public CEffectProcessMIDI,
                           public CEffectProcessRTAS,
                           public IRTASViewInstance,
                           private IRTASControlHost
{
public:
    static constexpr OSType kBypassID = 0x62797061; // 'bypa'
    static constexpr OSType kPageTableType = 0x5063544C; // 'PcTL'
    static constexpr const char* kStateChunkName = "Tarnwick Audio Plugin State";
    static constexpr SInt32 kChunkValue = -152;

    explicit CRTASEffectProcess(const SRTASProduct& product = GetRTASProduct());
    ~CRTASEffectProcess() override;

    // --- the host's calls ---
    void Initialize() override;
    SInt32 Idle() override;
    SInt32 SetSampleRate(SInt32 rate) override;
    SInt32 SetControlValue(SInt32 index, SInt32 value) override;
    SInt32 GetDelaySamples(SInt16* samples) override;
    SInt32 GetDelaySamplesLong(SInt32* samples) override;
    SResourceData GetTypeResource(OSType resourceType) override;
    SInt32 GetChunkSize(UInt32 chunkID, SInt32* size) override;
    SInt32 GetChunk(UInt32 chunkID, SFicPlugInChunk* chunk) override;
    SInt32 SetChunk(UInt32 chunkID, SFicPlugInChunk* chunk) override;
    SInt32 CompareChunk(SFicPlugInChunk* chunk, UInt8* equal) override;
    void RenderAudio(float** inputs, float** outputs, SInt32 frameCount) override;
    // The library's count plus the changes the plug-in core reported.
    SInt32 GetChangeCount(SInt32* count) override;

    // --- the host view (main thread) ---
    // The plug-in window's rectangle when there is one and rect is not null; else the library's.
    void GetViewRect(Rect* rect) override;
    // The library's view first, then the plug-in window (null detaches both).
    void SetViewPort(OpaqueGrafPtr* port) override;
    // The library's view factory: the host view below, held for the library.
    IProcessView* CreateView() override;
    // A new host view over the core's GUI (null GUI allowed); the caller owns it.
    CPlugInView* CreatePlugInView();
    // IRTASViewInstance: the host view the library holds now, looked up on every call because the
    // library deletes its view on shutdown; null while it holds none.
    CPlugInView* GetPlugInView() override;
    SInt32 NotifyHostWindowSizeChanged() override;
    // Null when the core has no GUI.
    CRTASPluginViewHelper* GetViewHelper() const { return m_viewHelper.get(); }
    CRTASCustomPluginGUI* GetCustomGUI() const { return m_gui.get(); }

    CRTASPluginInstance& GetInstance() { return *m_instance; }
    CEffectMIDINodeClient* GetMIDINodeClient() const;
    bool IsMIDISetUp() const { return m_midiSetUp; }

private:
    // The host controls, the extra output stems and the change listener (from Initialize).
    void CreateControls();
    void IncrementChangeCounter();

    // IRTASControlHost: the adapters' way to the host controls (main thread).
    std::int32_t RequestHostControlValue(std::int32_t index, std::int32_t value) override;
    std::int32_t SetHostControlValue(std::int32_t index, std::int32_t value) override;
    void TouchHostControl(std::int32_t index) override;
    void ReleaseHostControl(std::int32_t index) override;

    std::unique_ptr<CRTASPluginInstance> m_instance;
    // Both exist only when the core has a GUI, and go before the core that owns it.
    std::unique_ptr<CRTASCustomPluginGUI> m_gui;
    std::unique_ptr<CRTASPluginViewHelper> m_viewHelper;
    std::uint32_t m_manufacturerCode;
    // Indexed by host control index - 1; entry 0 (the bypass) stays null. Initialize only.
    std::vector<CRTASPluginControl*> m_pendingControls;
    std::vector<UInt8> m_pageTable; // big-endian words, built on the first request
    std::unique_ptr<Velto::Core::TCommand<CRTASEffectProcess>> m_changeListener;
    bool m_midiSetUp = false;
    std::atomic<std::int32_t> m_coreChanges{0}; // the core's notifying thread writes, the main thread reads
};

// The instance creator every effect type of the group calls.
CDSPProcess* CreateRTASProcess(CEffectType& type);

} // namespace VeltoExt::RTASPlugin
