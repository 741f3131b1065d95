#pragma once

// Stand-in for the bundle calls that load a plug-in's Cocoa view: a bundle by folder and a class
// by name from it. The stand-in's classes live in one run time (platform/objc), so a bundle finds
// the classes its code registered when it was loaded, that is, any registered class.

#include <string>

#include "platform/objc/Runtime.h"

class NSBundle : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Autoreleased; null for a null path or one that is not a folder.
    static NSBundle* bundleWithPath(const char* path);
    const std::string& bundlePath() const { return m_path; }
    // The registered class of that name; null when none.
    Class classNamed(const char* name) const;

private:
    explicit NSBundle(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};
