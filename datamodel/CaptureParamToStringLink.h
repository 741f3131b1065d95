#pragma once

// Writes the text of a parameter's value, with its unit, into a string object: the description's
// own value text, a space and the unit ("-6.0 dB"). Enabling, pausing, gesture forwarding,
// triggerOnModify and binding are those of every link. While a source is set, any change of its
// description (unit, range, converter) rewrites the target's text at once, also while the link
// is disabled or paused, unless triggerOnModify.
//
// Threads: the source, the target and the link belong to one thread.

#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/ParamDataToText.h"

namespace Velto::DataModel::Objects
{

class CCaptureParamToStringLink : public TBaseCaptureObjectLink<IConstCaptureParam, ICaptureString>
{
public:
    explicit CCaptureParamToStringLink(IConstCaptureParam* source = nullptr,
                                       ICaptureString* target = nullptr);
    ~CCaptureParamToStringLink() override;

    // The converter ("%.1f", content "{text_value} {unit}"); its source description follows the
    // link's source.
    CParamDataToText& GetConverter() { return m_converter; }

protected:
    void Update() override;
    void BeforeSourceChange() override;
    void AfterSourceChange() override;

private:
    void OnSourceInfoChanged();
    void OnConverterChanged();

    CParamDataToText m_converter;
    Core::TCommand<CCaptureParamToStringLink> m_converterListener{
        this, &CCaptureParamToStringLink::OnConverterChanged};
    Core::TCommand<CCaptureParamToStringLink> m_sourceInfoListener{
        this, &CCaptureParamToStringLink::OnSourceInfoChanged};
};

} // namespace Velto::DataModel::Objects
