#pragma once

// The skin model as the destination of the value wrappers' publishing tables: a name is exposed
// when the skin refers to it, and every wrapper handed over is registered with the model, which
// owns it from then on (also one it refuses for a name already taken).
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

private:
    ISkinModel& m_model;
};

} // namespace Velto::AppEngine
