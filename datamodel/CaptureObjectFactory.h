#pragma once

// Capture object factories: value factories (datamodel/ValueFactory.h) that also carry the
// gesture state of a capture object (datamodel/CaptureObject.h) and the value's description, so
// that a widget or a timer proxy treats them like a capture object whose value it reads as copies.
// Both forms of GetInfo answer the same description.

#include "datamodel/CaptureObject.h"
#include "datamodel/ValueFactory.h"

namespace Velto::DataModel
{

template <class T>
class TIConstCaptureValueFactory : public virtual Core::TIConstValueFactory<T>,
                                   public virtual Core::IConstCapture
{
};

template <class T>
class TICaptureValueFactory : public virtual Core::TIValueFactory<T>,
                              public virtual TIConstCaptureValueFactory<T>,
                              public virtual Core::ICapture
{
};

template <class T, class IInfo>
class TIConstCaptureObjectFactory : public virtual TIConstCaptureValueFactory<T>
{
public:
    using InfoType = IInfo;

    // Never changes once the factory is shared; no lock.
    virtual const IInfo& GetInfo() const = 0;
    virtual const IInfo& GetInfo() = 0;
};

template <class T, class IInfo>
class TICaptureObjectFactory : public virtual TIConstCaptureObjectFactory<T, IInfo>,
                               public virtual TICaptureValueFactory<T>
{
};

} // namespace Velto::DataModel
