#pragma once

// One segment of a skin identifier in the script object tree: gain.min and voices[0].level give
// the nodes gain, min, voices, [0] and level. Plain segments are named children, bracketed ones
// index children; both are ordered by their text. The tree is temporary: the application script
// engine builds it from a dictionary for each walk.

#include <map>
#include <memory>
#include <string>

namespace Velto::Runtime
{
class IDynamicObject;
}

namespace Velto::AppEngineAngelScript
{

class CASObjectNode
{
public:
    using Children = std::map<std::string, std::unique_ptr<CASObjectNode>>;

    explicit CASObjectNode(bool root = false, Runtime::IDynamicObject* object = nullptr)
        : m_object(object), m_root(root)
    {
    }

    // The child of that name (created when missing; an object given replaces the child's), or
    // null for an empty name or a bracketed name whose first "]" is not its last character.
    // "default" is a reserved script word and becomes "defaultValue".
    CASObjectNode* AddChild(const std::string& name, Runtime::IDynamicObject* object, const std::string& genericPath);

    // Adds the identifier's segments below this root and attaches the object to the last one;
    // a segment that yields no node stops the walk and the object is not attached.
    void AddObjectPath(const char* identifier, Runtime::IDynamicObject* object);

    const Children& GetNamedChildren() const { return m_named; }
    const Children& GetIndexChildren() const { return m_indexed; }
    CASObjectNode* FindNamed(const std::string& name) const;
    Runtime::IDynamicObject* GetObject() const { return m_object; }
    const std::string& GetGenericPath() const { return m_genericPath; }
    bool IsRoot() const { return m_root; }

    // The kind of the node's object (0 to 11), by the first interface it answers.
    int GetKind() const;

    // The index of a bracketed text as strtol reads it; false when no digit was read.
    static bool ParseIndex(const std::string& text, long& index);

private:
    Children m_named;
    Children m_indexed;
    Runtime::IDynamicObject* m_object; // not owned
    std::string m_genericPath;
    bool m_root;
};

// The script type of a kind ("Object" for 0 and unknown kinds) and the byte size of its proxy.
const char* GetKindTypeName(int kind);
int GetKindProxySize(int kind);

} // namespace Velto::AppEngineAngelScript
