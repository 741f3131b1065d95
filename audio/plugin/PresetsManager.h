#pragma once

// The presets of one plug-in instance as its user interface and its hosts see them: the factory
// presets (a filter's built-in presets, or the preset files of the factory presets folder) and the
// user presets (the preset files below the user presets folder), numbered in one global index
// (factory 0 .. F-1, then user F .. F+U-1), grouped in folder trees for menus and in banks for
// MIDI program changes, with the current preset's name and path.
//
// The user presets are published as immutable snapshots: a rescan that finds other files makes a
// new list and tree, and the lists handed out before stay valid for the life of the plug-in, so a
// menu being built on another thread never sees its presets freed.
//
// Threads: every operation from the GUI thread, the host's control thread or the core's
// message-loop thread (program changes); never from the audio thread. The presets changed event
// is a CMTEventProvider: listeners run on the notifying thread.

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "core/VectorInterfaces.h"
#include "serialization/Preset.h"

#include <memory>
#include <vector>

namespace Velto::Containers
{

// A named node of a tree of items (indices into a list) with sub-folders in insertion order.
template <class T> class IFolder
{
public:
    virtual const char* GetName() const = 0;
    virtual const IConstVector<IFolder<T>>& GetSubFolders() const = 0;
    virtual const IConstValueVector<T>& GetItems() const = 0;
    virtual ~IFolder() = default;
};

template <class T, class I = T> class Folder : public virtual IFolder<I>
{
public:
    explicit Folder(const char* name = nullptr) : m_name(name) {}
    // A folder is a value: copying it copies its name, its items and every sub-folder at every
    // level, so a parent that takes a copy of a finished folder owns a tree of its own.
    Folder(const Folder& other) : IFolder<I>(), m_name(other.m_name) { CopyContents(other); }
    Folder& operator=(const Folder& other)
    {
        if (this != &other)
        {
            m_name = other.m_name;
            CopyContents(other);
        }
        return *this;
    }
    ~Folder() override = default;

    const char* GetName() const override { return m_name.GetString(); }
    const IConstVector<IFolder<I>>& GetSubFolders() const override { return m_subFolders; }
    const IConstValueVector<I>& GetItems() const override { return m_items; }

    // Appends an empty sub-folder and answers it.
    Folder& AddSubFolder(const char* name)
    {
        m_subFolders.list.push_back(std::make_unique<Folder>(name));
        return *m_subFolders.list.back();
    }
    // Appends a deep copy of a finished folder and answers the copy.
    Folder& AddSubFolder(const Folder& folder)
    {
        m_subFolders.list.push_back(std::make_unique<Folder>(folder));
        return *m_subFolders.list.back();
    }
    void AddItem(T item) { m_items.list.push_back(item); }
    T& GetItem(int index) { return m_items.list[static_cast<std::size_t>(index)]; }
    void Clear()
    {
        m_subFolders.list.clear();
        m_items.list.clear();
    }
    Folder& GetSubFolder(int index) { return *m_subFolders.list[static_cast<std::size_t>(index)]; }

    // Same names, items and sub-folders, recursively.
    bool IsSameTree(const Folder& other) const
    {
        if (!(m_name == other.m_name) || m_items.list != other.m_items.list ||
            m_subFolders.list.size() != other.m_subFolders.list.size())
            return false;
        for (std::size_t i = 0; i < m_subFolders.list.size(); ++i)
            if (!m_subFolders.list[i]->IsSameTree(*other.m_subFolders.list[i]))
                return false;
        return true;
    }

private:
    void CopyContents(const Folder& other)
    {
        // Built aside first, so a copy from a folder inside this one reads it whole.
        std::vector<std::unique_ptr<Folder>> folders;
        folders.reserve(other.m_subFolders.list.size());
        for (const std::unique_ptr<Folder>& folder : other.m_subFolders.list)
            folders.push_back(std::make_unique<Folder>(*folder));
        std::vector<T> items = other.m_items.list;
        m_subFolders.list = std::move(folders);
        m_items.list = std::move(items);
    }

    struct CSubFolders : IConstVector<IFolder<I>>
    {
        int GetCount() const override { return static_cast<int>(list.size()); }
        const IFolder<I>& GetAt(int index) const override { return *list[static_cast<std::size_t>(index)]; }
        std::vector<std::unique_ptr<Folder>> list;
    };
    struct CItems : IConstValueVector<I>
    {
        int GetCount() const override { return static_cast<int>(list.size()); }
        I GetValue(int index) const override { return list[static_cast<std::size_t>(index)]; }
        std::vector<T> list;
    };

    Core::CCharString m_name;
    CSubFolders m_subFolders;
    CItems m_items;
};

} // namespace Velto::Containers

namespace Velto::Audio::Plugin
{

using IPresets = Containers::IVector<IPreset>;
using IPresetsFolder = Containers::IFolder<int>;

class IPresetsManager
{
public:
    // The factory presets, fixed for the life of the plug-in.
    virtual IPresets& GetPresets() = 0;
    // The "Factory Presets" root: items are indices into GetPresets.
    virtual const IPresetsFolder& GetPresetsTree() = 0;
    // The current snapshot of the user presets; it stays valid after later rescans.
    virtual IPresets& GetUserPresets() = 0;
    // The "User Presets" root of the same snapshot: items are indices into GetUserPresets.
    virtual const IPresetsFolder& GetUserPresetsTree() = 0;
    // Rescans the user presets folder.
    virtual void RefreshUserPresets() = 0;
    // New array-new copies that the caller frees with delete[].
    virtual char* GetCurrentPresetName() = 0;
    // "" when the current state did not come from a file.
    virtual char* GetCurrentPresetFilePath() = 0;
    // Load the preset before / after the current one, wrapping round at either end.
    virtual void PreviousPreset() = 0;
    virtual void NextPreset() = 0;
    virtual Core::IEventProvider& GetPresetsChangedEvent() = 0;
    // Writes the state into a preset file through a temporary file and a rename; the current name
    // and path change only when the file was written.
    virtual bool SavePreset(const char* path) = 0;
    // Reads the state from a preset file; false, with nothing changed, for a file that cannot be
    // read or that is not a preset.
    virtual bool LoadPreset(const char* path) = 0;
    // "Default.preset" in the user presets folder.
    virtual bool SaveDefaultPreset() = 0;
    // Loads the default preset, else resets every input to its default. True.
    virtual bool ResetToDefaultSettings() = 0;
    virtual void DeleteDefaultPreset() = 0;
    virtual ~IPresetsManager() = default;
};

} // namespace Velto::Audio::Plugin
