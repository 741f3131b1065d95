/*
 * Writes the selected parts of a parser's state to a stream and reads them back straight into the
 * parser the state object was made for. The flags given to CreatePublicState decide which keys are
 * touched in either direction. Both directions carry on after a failed key and report the failure
 * in the combined result, so a failed read can leave the parser partly updated.
 */
#include "appengine/parser/SkinParserPublicState.h"

#include "appengine/parser/SerializableNamedPointer.h"
#include "core/NamedAttributesSerializer.h"

namespace Velto::AppEngine
{

Serialization::ISerializable* CSkinParser::CreatePublicState(int flags)
{
    return new CPublicState(*this, flags);
}

bool CSkinParser::CPublicState::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = true;
    if ((m_flags & kStateFiles) != 0)
    {
        // The call stands before "&& ok" so that an earlier failure does not skip the remaining
        // writes.
        ok = stream.WriteString("rootFilePath", m_parser.m_rootFolder.GetString()) && ok;
        ok = stream.WriteString("currentFile", m_parser.m_currentFile.GetString()) && ok;
    }
    if ((m_flags & kStateDefines) != 0)
        ok = stream.WriteObject("defines", m_parser.m_defines) && ok;
    if ((m_flags & kStateTemplates) != 0)
        ok = stream.WriteObject("templates", m_parser.m_templateRecorder.GetTemplates()) && ok;
    if ((m_flags & kStateVariables) != 0)
        ok = stream.WriteObject("variables", Serialization::CNamedAttributesSerializer(m_parser.m_variables)) && ok;
    return ok;
}

bool CSkinParser::CPublicState::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    bool ok = true;
    if ((m_flags & kStateFiles) != 0)
    {
        char* text = nullptr;
        // On success the parser takes over the returned buffer; on failure it keeps its old path.
        if (stream.ReadString("rootFilePath", text))
            m_parser.m_rootFolder.Adopt(text);
        else
            ok = false;
        text = nullptr;
        if (stream.ReadString("currentFile", text))
            m_parser.m_currentFile.Adopt(text);
        else
            ok = false;
    }
    if ((m_flags & kStateDefines) != 0)
        ok = stream.ReadObject("defines", m_parser.m_defines) && ok;
    if ((m_flags & kStateTemplates) != 0)
        ok = stream.ReadObject("templates", m_parser.m_templateRecorder.GetTemplates()) && ok;
    if ((m_flags & kStateVariables) != 0)
    {
        // Set into the reader's variables, keeping those it already has.
        Serialization::CSerializableNamedAttributes variables(m_parser.m_variables);
        ok = stream.ReadObject("variables", variables) && ok;
    }
    return ok || stream.IsIncremental();
}

} // namespace Velto::AppEngine
