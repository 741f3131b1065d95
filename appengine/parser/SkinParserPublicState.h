#pragma once

// The preprocessor state of a reader as a serializable object, so that a nested skin can start from
// the state of the skin that holds it. It holds no copy: writing saves the reader's state of that
// moment, reading goes straight into the reader (definitions and templates added, variables set,
// the two paths replaced). Flags (CSkinParser::EPublicStateFlags) choose the parts:
//   1 "rootFilePath" (the root folder) and "currentFile", 8 "defines", 4 "templates", 2 "variables".

#include "appengine/parser/SkinParser.h"

namespace Velto::AppEngine
{

class CSkinParser::CPublicState : public virtual Serialization::ISerializable
{
public:
    // The reader must outlive the state.
    CPublicState(CSkinParser& parser, int flags) : m_parser(parser), m_flags(flags) {}
    ~CPublicState() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // A stream that may lack values (incremental) never fails.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // Whoever builds from the reader's state later (collection items) also shares its document
    // budget and its skin folders, which are not part of the saved form.
    CSkinParser& GetParser() const { return m_parser; }

private:
    CSkinParser& m_parser;
    int m_flags;
};

} // namespace Velto::AppEngine
