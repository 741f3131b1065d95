#pragma once

// Interfaces of proxies: copies of a capture object that live on another thread than the object
// itself (the GUI side of a value that the audio side writes). A proxy is itself a capture object
// of the same kind and can be told to fetch its source's value now (IProxyValueUpdate). A timer
// proxy publishes on a periodic timer of its own thread (IRefreshTime gives the period).

#include "core/RefreshTime.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::DataModel
{

template <class TSource>
class TIConstCaptureObjectProxy
    : public virtual TIConstCaptureObject<typename TSource::ValueType, typename TSource::InfoType>,
      public virtual IProxyValueUpdate
{
};

template <class TSource, class TTarget>
class TICaptureObjectProxy
    : public virtual TIConstCaptureObjectProxy<TSource>,
      public virtual TICaptureObject<typename TTarget::ValueType, typename TTarget::InfoType>
{
};

template <class TSource>
class TIConstCaptureObjectTimerProxy : public virtual TIConstCaptureObjectProxy<TSource>,
                                       public virtual Core::IRefreshTime
{
};

template <class TSource, class TTarget>
class TICaptureObjectTimerProxy : public virtual TIConstCaptureObjectTimerProxy<TSource>,
                                  public virtual TICaptureObjectProxy<TSource, TTarget>
{
};

} // namespace Velto::DataModel
