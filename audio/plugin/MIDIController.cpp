#include "audio/plugin/MIDIController.h"

namespace Velto::Audio::Plugin
{

CMIDIController::CMIDIController(int inputCount, int outputCount)
{
    InputCCSettingsVector& inputs = m_inputCCSettings.GetVector();
    inputs.SetSize(inputCount > 0 ? inputCount : 0, true);
    // A vector default-constructs its elements: give the input settings their automation default.
    const CInputMIDICCSetting input(true);
    for (int i = 0; i < inputs.GetCount(); ++i)
        inputs[i] = input;
    m_outputCCSettings.GetVector().SetSize(outputCount > 0 ? outputCount : 0, true);
}

} // namespace Velto::Audio::Plugin
