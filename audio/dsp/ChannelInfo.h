#pragma once

// Descriptions of one input or one output channel: a name and a comment, nothing more. A channel
// description made by a list that grows is named "In" or "Out".
//
// Threads: as CObjectInfo.

#include "core/ObjectInfo.h"

namespace Velto::Audio::DSP
{

class IInputInfo : public virtual Velto::DataModel::IConstObjectInfo
{
};

class IOutputInfo : public virtual Velto::DataModel::IConstObjectInfo
{
};

class CInputInfo : public Velto::DataModel::CObjectInfo, public virtual IInputInfo
{
public:
    explicit CInputInfo(const char* name = "In", const char* comment = nullptr) : CObjectInfo(name, comment) {}
    CInputInfo(const CInputInfo& other) : IConstObjectInfo(), IObjectInfo(), IInputInfo(), CObjectInfo(other) {}
    CInputInfo& operator=(const CInputInfo& other)
    {
        CObjectInfo::operator=(other);
        return *this;
    }
    ~CInputInfo() override = default;
};

class COutputInfo : public Velto::DataModel::CObjectInfo, public virtual IOutputInfo
{
public:
    explicit COutputInfo(const char* name = "Out", const char* comment = nullptr) : CObjectInfo(name, comment) {}
    COutputInfo(const COutputInfo& other) : IConstObjectInfo(), IObjectInfo(), IOutputInfo(), CObjectInfo(other)
    {
    }
    COutputInfo& operator=(const COutputInfo& other)
    {
        CObjectInfo::operator=(other);
        return *this;
    }
    ~COutputInfo() override = default;
};

} // namespace Velto::Audio::DSP
