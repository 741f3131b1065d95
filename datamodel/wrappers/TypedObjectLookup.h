#pragma once

// The typed look-up of a skin model's object: the object registered under an identifier, seen
// through the interface its user needs. A missing object, or one that does not offer that
// interface, is reported to the dictionary's message log when asked:
//     "gain: Unknown identifier (object does not exist)."
//     "gain: Unknown read only parameter identifier (wrong object type)."
// Looking up IDynamicObject itself accepts any object found.
//
// Threads: the thread that builds the skin; the dictionary is not locked.

#include "core/DynamicObjectsDictionary.h"
#include "core/MessageLog.h"
#include "core/TypeInfo.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Collection.h"
#include "datamodel/ObjectsGroup.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/wrappers/EventProviderTypeInfo.h"

#include <string>
#include <type_traits>

namespace Velto::AppEngine
{

// The word that names a looked-up interface in the wrong-type message.
template <class T> struct TKindName;

#define VELTO_KIND_NAME(Type, Text)                                                                          \
    template <> struct TKindName<Type>                                                                       \
    {                                                                                                        \
        static constexpr const char* Text_ = Text;                                                           \
    };

VELTO_KIND_NAME(DataModel::Objects::IConstParamInfo, "parameter info")
VELTO_KIND_NAME(DataModel::ICaptureParam, "parameter")
VELTO_KIND_NAME(DataModel::ICaptureCurve, "curve")
VELTO_KIND_NAME(DataModel::ICaptureSurface, "surface")
VELTO_KIND_NAME(DataModel::ICaptureString, "string")
VELTO_KIND_NAME(DataModel::ICaptureCustomProperty, "custom property")
VELTO_KIND_NAME(DataModel::ICollection, "collection")
VELTO_KIND_NAME(DataModel::IConstCaptureParam, "read only parameter")
VELTO_KIND_NAME(DataModel::IConstCaptureCurve, "read only curve")
VELTO_KIND_NAME(DataModel::IConstCaptureSurface, "read only surface")
VELTO_KIND_NAME(DataModel::IConstCaptureString, "read only string")
VELTO_KIND_NAME(DataModel::IConstCaptureCustomProperty, "read only custom property")
VELTO_KIND_NAME(DataModel::IConstCollection, "read only collection")
VELTO_KIND_NAME(DataModel::IConstAction, "action")
VELTO_KIND_NAME(Core::IEventProvider, "event")
VELTO_KIND_NAME(DataModel::IObjectsGroup, "group")

#undef VELTO_KIND_NAME

template <class T>
T* FindTypedObject(const IConstSkinDynamicObjectsDictionary& dictionary, const char* identifier, bool report)
{
    Runtime::IDynamicObject* object = dictionary.FindObject(identifier);
    T* result = nullptr;
    if constexpr (std::is_same_v<T, Runtime::IDynamicObject>)
        result = object;
    else if (object != nullptr)
        result = static_cast<T*>(object->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    if (result != nullptr)
        return result;

    Core::IMessageLog* log = dictionary.GetMessageLog();
    if (log == nullptr || !report)
        return nullptr;
    std::string text = identifier != nullptr ? identifier : "";
    if (object != nullptr)
    {
        if constexpr (!std::is_same_v<T, Runtime::IDynamicObject>)
            text.append(": Unknown ").append(TKindName<T>::Text_).append(" identifier (wrong object type).");
    }
    else
    {
        text.append(": Unknown identifier (object does not exist).");
    }
    log->Log(Core::kSeverityError, text.c_str(), 0);
    return nullptr;
}

} // namespace Velto::AppEngine
