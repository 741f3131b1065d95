/*
 * Fills a record from another one seen through the interface. A source that is itself a
 * CGUIConnections has its item struct assigned in one step; a different implementation is read
 * accessor by accessor. Both ways copy pointers, so the two records then refer to the same core
 * objects.
 */
#include "audio/plugin/GUIConnections.h"

namespace Velto::Audio::Plugin
{

void CGUIConnections::CopyFrom(const IPluginGUIConnections& other)
{
    // IPluginGUIConnections is a virtual base, and C++ allows no static_cast down from one, hence
    // the dynamic_cast.
    if (const auto* record = dynamic_cast<const CGUIConnections*>(&other))
    {
        m_items = record->m_items;
        return;
    }
    // Gathered in a local, so m_items changes only after the last accessor has returned. An item
    // left out of this list would arrive null from a foreign implementation, although the shortcut
    // above would still carry it.
    CGUIConnectionItems items;
    items.productInfo = other.GetProductInfo();
    items.packageInfo = other.GetPackageInfo();
    items.processInfo = other.GetProcessInfo();
    items.connectedInputsCount = other.GetConnectedInputsCount();
    items.connectedOutputsCount = other.GetConnectedOutputsCount();
    items.inputBusesCount = other.GetInputBusesCount();
    items.outputBusesCount = other.GetOutputBusesCount();
    items.inputParams = other.GetInputParams();
    items.inputStrings = other.GetInputStrings();
    items.inputCurves = other.GetInputCurves();
    items.inputSurfaces = other.GetInputSurfaces();
    items.inputCustomProperties = other.GetInputCustomProperties();
    items.outputParams = other.GetOutputParams();
    items.privateOutputParams = other.GetPrivateOutputParams();
    items.outputStrings = other.GetOutputStrings();
    items.outputCurves = other.GetOutputCurves();
    items.outputSurfaces = other.GetOutputSurfaces();
    items.outputCustomProperties = other.GetOutputCustomProperties();
    items.pluginModel = other.GetPluginModel();
    items.state = other.GetState();
    items.undoHistory = other.GetUndoHistory();
    items.midiController = other.GetMIDIController();
    items.defaultSettings = other.GetDefaultSettings();
    items.midiInputDefault = other.GetMIDIInputDefault();
    items.midiOutputDefault = other.GetMIDIOutputDefault();
    items.presetsManager = other.GetPresetsManager();
    items.dataPath = other.GetDataPath();
    items.sampleRate = other.GetSampleRate();
    items.maxBlockSize = other.GetMaxBlockSize();
    items.options = other.GetOptions();
    items.guiServiceCommand = other.GetGUIServiceCommand();
    m_items = items;
}

} // namespace Velto::Audio::Plugin
