// The "GUI" record of the plug-in state: the skin choice, the preset-modified flag and the skin's
// own values ("version", "useDefault", "skinFile", "changedSincePresetLoaded", "skin"). A skin
// path is stored with the folder of the factory or the user skins as a macro, so that a preset
// made on one installation finds the same skin on another.

#include "appengine/plugingui/AudioPluginSkinGUI.h"

#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "audio/plugin/HostingMessageLog.h"
#include "core/MessageLog.h"
#include "core/Path.h"

#include <algorithm>
#include <functional>

namespace Velto::Audio::Plugin
{

namespace
{

// A null folder gives an empty string, and an empty one stays empty instead of becoming "/", so
// that ReplacePrefix can refuse it. The slash makes the match end at a folder's name: "/a/Skins/"
// is no prefix of "/a/SkinsOld/x".
std::string WithTrailingSlash(const char* folder)
{
    std::string out = folder != nullptr ? folder : "";
    if (!out.empty() && out.back() != '/')
        out.push_back('/');
    return out;
}

// Only the front of a path names its folder: a folder's text met further in is something else.
bool ReplacePrefix(std::string& path, const std::string& prefix, const std::string& replacement)
{
    // An empty prefix would match any path, so a folder that is not known must replace nothing. A
    // path shorter than the prefix compares as unequal.
    if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    path = replacement + path.substr(prefix.size());
    return true;
}

// The skin widget's values alone, read into a separate model state so that a host thread never
// touches the live model.
class CStateDeSerializer final : public Serialization::IDeSerialize
{
public:
    explicit CStateDeSerializer(AppEngine::CModelState& target) : m_target(target) {}
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        const bool read = stream.ReadObject("state", m_target);
        // A full state without values means an empty model. An incremental one carries changes
        // alone, so what the target already holds must stay.
        if (!read && !stream.IsIncremental())
            m_target.Clear();
        return read;
    }

private:
    AppEngine::CModelState& m_target;
};

void LogStateProblem(const char* text)
{
    if (Core::IMessageLog* log = GetHostingMessageLog())
        log->Log(Core::kSeverityWarning, text, 0);
}

} // namespace

// Normalizes first, so that the comparison with the folders sees one spelling of the path. A path
// under neither skins folder is stored as it is, and will name the same file only where that path
// exists.
std::string CAudioPluginSkinGUI::MakePortableSkinPath(const char* path) const
{
    System::CPath normalized(path);
    normalized.Normalize();
    std::string out = normalized.GetString() != nullptr ? normalized.GetString() : "";
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
    {
        // The user folder is tried when the factory folder did not match. With a factory folder
        // "/f/Skins", the path "/f/Skins/Blue/a" becomes the macro followed directly by "Blue/a":
        // the slash belongs to what the macro stands for.
        if (!ReplacePrefix(out, WithTrailingSlash(dataPath->GetFactorySkinsFolder()), kFactorySkinsMacro))
            ReplacePrefix(out, WithTrailingSlash(dataPath->GetUserSkinsFolder()), kUserSkinsMacro);
    }
    else
    {
        System::CPath relative(out.c_str());
        // When the path cannot be made relative, the text from before the attempt is kept.
        if (relative.MakeRelative(DataFolder().c_str()))
            out = relative.GetString() != nullptr ? relative.GetString() : "";
    }
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The inverse of MakePortableSkinPath: the macro is replaced by the folder with its slash, just
// the text that was cut off when the path was stored. Null is read as an empty path.
std::string CAudioPluginSkinGUI::ResolvePortableSkinPath(const char* stored) const
{
    std::string out = stored != nullptr ? stored : "";
    bool replaced = false;
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
    {
        replaced = ReplacePrefix(out, kFactorySkinsMacro, WithTrailingSlash(dataPath->GetFactorySkinsFolder()));
        if (!replaced)
            replaced = ReplacePrefix(out, kUserSkinsMacro, WithTrailingSlash(dataPath->GetUserSkinsFolder()));
    }
    System::CPath path(out.c_str());
    path.Normalize();
    // Without a macro the path is taken as relative to the data folder, which is how it is written
    // when there is no data path object.
    if (!replaced)
        path.MakeAbsolute(DataFolder().c_str());
    return path.GetString() != nullptr ? path.GetString() : "";
}

bool CAudioPluginSkinGUI::WriteState(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("version", 1);
    // The call stands before "&& ok" here and below, so a failed write does not keep the later
    // values from being written.
    ok = stream.WriteBool("useDefault", m_useGlobalSkin) && ok;
    // With the global skin no path is stored: the reader takes it from the default settings of its
    // own installation.
    if (!m_useGlobalSkin)
        ok = stream.WriteString("skinFile", MakePortableSkinPath(m_skinFile.GetString()).c_str()) && ok;
    ok = stream.WriteBool("changedSincePresetLoaded", m_presetModified.load()) && ok;
    ok = stream.WriteObject("skin", m_skin) && ok;
    return ok;
}

// Takes over the skin choice and the preset flag, and returns whether the skin must be loaded
// anew. It loads nothing itself, as both callers hold m_lock here and the load is done outside the
// lock on the GUI thread.
bool CAudioPluginSkinGUI::ReadSkinChoice(const Serialization::IReadDataStream& stream)
{
    // Copied before m_skinFile is assigned below, for the comparison at the end.
    const std::string keptPath = m_skinFile.GetString() != nullptr ? m_skinFile.GetString() : "";
    const bool keptGlobal = m_useGlobalSkin;
    const bool incremental = stream.IsIncremental();

    std::int32_t version = 0;
    if (!stream.ReadInt("version", version))
        version = 0;
    bool useGlobal = m_useGlobalSkin;
    const bool readUse = stream.ReadBool("useDefault", useGlobal);
    if (readUse)
        m_useGlobalSkin = useGlobal;
    // An incremental stream may bring a new "skinFile" without "useDefault"; the choice already in
    // force then decides. A full stream without "useDefault" leaves the path alone.
    if ((readUse || incremental) && !m_useGlobalSkin)
    {
        char* text = nullptr;
        if (stream.ReadString("skinFile", text))
            m_skinFile = ResolvePortableSkinPath(text).c_str();
        // The stream hands over the text as an array that is freed here, also after a failed read;
        // deleting null does nothing.
        delete[] text;
    }
    if (m_useGlobalSkin && m_connections.GetDefaultSettings() != nullptr)
    {
        char* path = nullptr;
        m_connections.GetDefaultSettings()->GetSkinFile(path);
        m_skinFile = path != nullptr ? path : "";
        delete[] path;
    }
    // A full state with no version, or version 0, leaves the flag as it is.
    if (version > 0 || incremental)
    {
        bool modified = m_presetModified.load();
        if (stream.ReadBool("changedSincePresetLoaded", modified))
            SetPresetModified(modified);
    }
    // With no skin built there is nothing to replace. The new choice is already in the members.
    if (!m_skin.IsCreated())
        return false;
    // A change between the global and an own skin reloads even when both name the same file.
    if (m_useGlobalSkin != keptGlobal)
        return true;
    return keptPath != (m_skinFile.GetString() != nullptr ? m_skinFile.GetString() : "");
}

// The GUI thread's way in. The skin is loaded before its values are read, so that they go into the
// new skin and not into the one being replaced; the lock is let go in between for the load.
bool CAudioPluginSkinGUI::ReadState(const Serialization::IReadDataStream& stream)
{
    bool reload = false;
    {
        Core::CAutoLock lock(m_lock);
        reload = ReadSkinChoice(stream);
    }
    if (reload)
        LoadSkinWithFallbacks();
    Core::CAutoLock lock(m_lock);
    return stream.ReadObject("skin", m_skin);
}

bool CAudioPluginSkinGUI::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    // Held over the whole write, so that the choice, the flag and the skin's values belong to one
    // moment.
    Core::CAutoLock lock(m_lock);
    const bool written = WriteState(stream);
    if (!written)
        LogStateProblem("The user interface's part of the plug-in state could not be written whole.");
    return written;
}

// On the GUI thread the state is applied at once. On another thread the choice is taken over now,
// while the load and the skin's values wait for the posted command, so a true result there means
// read, not yet shown.
bool CAudioPluginSkinGUI::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    bool read = false;
    if (OnGUIThread())
    {
        read = ReadState(stream);
    }
    else
    {
        Core::CAutoLock lock(m_lock);
        // Owned by the posted command: freed with it also when the GUI thread never runs it.
        auto state = std::make_shared<CTempState>();
        // Kept for the command, which could no longer tell: by then m_skinFile already holds the
        // new path.
        state->skinChanged = ReadSkinChoice(stream);
        state->incremental = stream.IsIncremental();
        // The changes are laid over the values handed out last; a full state starts from an empty
        // model.
        if (state->incremental)
            state->modelState = m_skin.GetHandedState();
        CStateDeSerializer reader(state->modelState);
        read = stream.ReadObject("skin", reader);
        if (!read && !state->incremental)
            state->modelState.Clear();
        // Posted even when the values could not be read, since the skin choice may still have
        // changed.
        PostGuarded([this, state] { ApplyTempState(state.get()); });
    }
    if (!read)
        LogStateProblem("The user interface's part of the plug-in state could not be read whole.");
    return read;
}

void CAudioPluginSkinGUI::ApplyTempState(CTempState* state)
{
    if (state == nullptr)
        return;
    bool reload = false;
    {
        Core::CAutoLock lock(m_lock);
        // Asked again because the skin may have gone between the post and this call.
        reload = m_skin.IsCreated() && state->skinChanged;
    }
    if (reload)
        LoadSkinWithFallbacks();
    Core::CAutoLock lock(m_lock);
    // After the load, for the same reason as in ReadState: the values are meant for the skin
    // chosen with them.
    m_skin.RestoreState(state->modelState, state->incremental);
}

} // namespace Velto::Audio::Plugin
