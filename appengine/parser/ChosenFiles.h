#pragma once

// The files the user picked in the file dialogs of a skin, as the dialogs wrote them into the skin's
// strings. A path a skin names reaches only the places where the skin may keep files; a file the
// user picked is the user's choice wherever it lies, so the skin's object actions accept exactly
// these besides the confined ones. A skin, or its script, that writes the same text into a string
// before the user picked it gains nothing.
//
// One record serves the session of a skin's reader: its nested skins and collection items share
// it, and nothing is kept on disk, so a pick of an earlier session counts no more. The record holds
// the latest picks only: the user can make more than any skin will use.
//
// Threads: the skin's GUI thread.

#include <cstddef>
#include <deque>
#include <string>

namespace Velto::AppEngine
{

class CChosenFiles
{
public:
    static constexpr std::size_t kMaxFiles = 256;

    struct CFile
    {
        std::string text;       // what the dialog wrote into the string, normalised
        std::string path;       // the absolute path the user picked, normalised
        bool forSaving = false; // picked in a save dialog, which asked before replacing a file
    };

    // A later pick of the same text replaces the earlier one.
    void Remember(const std::string& text, const std::string& path, bool forSaving);
    // The latest pick written as this text; null when the user picked none.
    const CFile* Find(const std::string& text) const;
    std::size_t GetCount() const { return m_files.size(); }

private:
    std::deque<CFile> m_files; // oldest first
};

} // namespace Velto::AppEngine
