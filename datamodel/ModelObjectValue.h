#pragma once

// The current value of a model object as one entry of a data stream, chosen by the first
// interface the object answers:
//   parameter        the value, a double
//   string           the text
//   curve, surface   a child object: the function through the type serializer ("isNull",
//                    "type", content)
//   custom property  a child object: the property value through the type serializer
//   objects group    a child object: one entry per member (datamodel/ObjectsGroupContentSerializer.h)
// Writing uses the read-only interfaces, reading the writable ones. Reading a missing entry (or
// one whose object cannot be created) resets the object to its description's default, unless the
// stream is incremental: a missing entry then means "unchanged".
//
// These live with the data model rather than with the persistence library, which sits below it
// and cannot see capture objects or groups.
//
// Threads: the model's thread.

#include "core/DataStream.h"
#include "core/DynamicObject.h"

namespace Velto::DataModel
{

// Groups nested deeper than this (a group that contains itself, directly or not) are refused. A
// saved skin state nests three XML elements per group; at this depth even the state of a skin
// inside the deepest sub-skins, in a clipboard's document, stays within the 100 levels the XML
// reader takes: with 32, a group that held itself made every preset and session state saved with
// the skin unreadable.
inline constexpr int kMaxObjectsGroupDepth = 16;

// False for an object of no known kind (nothing written), else what the stream's write answered.
bool SerializeModelObjectValue(Serialization::IWriteDataStream& stream, const char* key,
                               const Runtime::IDynamicObject* object);

// True for every known kind, false for any other object.
bool DeserializeModelObjectValue(const Serialization::IReadDataStream& stream, const char* key,
                                 Runtime::IDynamicObject* object);

} // namespace Velto::DataModel
