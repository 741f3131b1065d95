/*
 * Carries plug-in state between preset files and state objects through an in-memory XML data
 * object. Loading a listed preset goes through the borrowed owner, which is handed the path and
 * told the index only after it has read the file.
 */
#include "serialization/XMLPresetFile.h"

#include "serialization/XmlDataObject.h"

#include <cstring>
#include <memory>

namespace Velto::Audio::Plugin
{

using Serialization::CXmlBaseDataObject;
using Serialization::CXmlDataObject;

void CXMLPresetFile::SetFile(int index, const char* path)
{
    m_index = index;
    m_path = System::CPath(path);
    m_name.Adopt(m_path.GetFileNameWithoutExtension());
}

bool CXMLPresetFile::Load()
{
    if (m_owner == nullptr || *m_path.GetString() == '\0')
        return false;
    if (!m_owner->LoadPreset(m_path.GetString()))
        return false;
    // A negative index, such as the default -1, still applies the state but leaves the owner's
    // current preset alone.
    if (m_index >= 0)
        m_owner->SetCurrentPreset(m_index);
    return true;
}

bool CXMLPresetFile::IsPresetFileName(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    // Only the last dot counts: "Warm.preset.bak" is compared as ".bak" and refused.
    const char* dot = std::strrchr(fileName, '.');
    return dot != nullptr && std::strcmp(dot, kExtension) == 0;
}

bool CXMLPresetFile::WriteFile(const char* path, const Serialization::ISerialize* state)
{
    if (path == nullptr || *path == '\0')
        return false;
    CXmlDataObject xml(kRootName, CXmlBaseDataObject::kAttributeLayout);
    if (state != nullptr && !state->SerializeTo(xml))
        return false;
    return xml.SaveFile(path);
}

bool CXMLPresetFile::ReadFile(const char* path, Serialization::IDeSerialize& state)
{
    if (path == nullptr || *path == '\0')
        return false;
    CXmlDataObject xml(kRootName, CXmlBaseDataObject::kAttributeLayout);
    if (!xml.LoadFile(path))
        return false;
    // LoadFile adopts whatever root the document has, regardless of the name given to the
    // constructor, so the name is compared here.
    const tinyxml2::XMLElement* root = xml.GetElement();
    if (root == nullptr || std::strcmp(root->Name(), kRootName) != 0)
        return false;
    // Only a readable integer is required; its value is not compared with anything.
    std::int32_t version = 0;
    if (!xml.ReadInt(kVersionKey, version))
        return false;
    state.DeSerializeFrom(xml);
    return true;
}

} // namespace Velto::Audio::Plugin
