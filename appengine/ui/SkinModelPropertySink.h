#pragma once

// The skin model as the destination of the value wrappers' publishing tables: a name is exposed
// when the skin refers to it, and every wrapper handed over is registered with the model, which
// owns it from then on (also one it refuses for a name already taken). The sink remembers a
// refusal, so an element reports failure only for that, not for names the skin does not use:
//
//     CSkinModelPropertySink sink(model);
//     DataModel::PublishExtraPixels(sink, id, drawer);
//     return sink.AllAccepted();
//
// Threads: the GUI thread, like the model.

#include "datamodel/wrappers/PropertyPublisher.h"

namespace Velto::AppEngine
{

class ISkinModel;

class CSkinModelPropertySink final : public DataModel::IPropertySink
{
public:
    // The model is borrowed for the sink's lifetime.
    explicit CSkinModelPropertySink(ISkinModel& model) : m_model(model) {}

    bool IsExposed(const char* name) const override;
    bool AddParam(const char* name, Param* wrapper) override;
    bool AddConstParam(const char* name, ConstParam* wrapper) override;
    bool AddString(const char* name, String* wrapper) override;
    bool AddConstString(const char* name, ConstString* wrapper) override;

    // False once the model refused a wrapper.
    bool AllAccepted() const { return !m_refused; }

private:
    bool Accepted(bool accepted)
    {
        m_refused |= !accepted;
        return accepted;
    }

    ISkinModel& m_model;
    bool m_refused = false;
};

} // namespace Velto::AppEngine
