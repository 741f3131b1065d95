#pragma once

// The skin reader: reads a skin document (a file or a text) through the XML library's SAX2 reader,
// carries out the preprocessor directives itself (INCLUDE, INCLUDE_ONCE, DEFINE, UNDEFINE,
// TEMPLATE, VARIABLE, LOCAL_VARIABLE, REPEAT) and hands every other element, its attribute
// references already expanded, to the handler registered for its name. One reader serves several
// passes and documents: handlers, variables and the root-element name are set between parses.
//
// A parse never stops at a problem: each is written to the message log and the parse answers
// false once anything failed (a handler, a directive, the XML library).
//
// Documents are untrusted: external DTDs and entities are never fetched, entity expansion is
// bounded (by count, by the text it adds to the document's budget and by what the XML library may
// hold while it reads), element nesting, include nesting, definition chains, template recursion and REPEAT
// counts are bounded, each with an Error. Since these bounds multiply, the document as a whole
// has a budget as well (CDocumentBudget: elements, attribute text, file reads, collection items):
// a document that goes beyond it is refused with one Error, and nothing after that point reaches
// a handler. Files are read only when they are regular files, and INCLUDE reads only inside the
// skin's own folder and the skin folders it is given. Texts reach handlers as UTF-8. Numbers are
// read and written in the "C" locale without touching the process locale.
//
// Threads: one thread at a time per reader; readers on different threads are independent.

#include "appengine/parser/ChosenFiles.h"
#include "appengine/parser/DefineParser.h"
#include "appengine/parser/DocumentBudget.h"
#include "appengine/parser/OwnedKeyMap.h"
#include "appengine/parser/ParserElementHandler.h"
#include "appengine/parser/SkinFileRule.h"
#include "appengine/parser/TemplateParser.h"
#include "core/CharString.h"
#include "core/DynamicVector.h"
#include "core/NamedAttributes.h"
#include "core/StringHash.h"

#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class Locator;
class SAX2XMLReader;
XERCES_CPP_NAMESPACE_END

namespace Velto::Core
{
class IMessageLog;
template <class R> class TIReturnCommand;
template <class R, class Arg> class TIArgReturnCommand;
} // namespace Velto::Core

namespace Velto::Serialization
{
class ISerializable;
}

namespace Velto::AppEngine
{

class CSkinParserSax;

// The name of a file attribute as a list of parts, joined in order (a null part adds nothing).
using CNamePartList = Core::TDynamicVector<const char*, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>;

using CElementStartHandler = Core::TIArgReturnCommand<bool, const Containers::IConstNamedAttributes&>;
using CElementEndHandler = Core::TIReturnCommand<bool>;

// The VARIABLE text of a number that is not a 32-bit integer: 20 significant digits, general
// notation, "C" locale (0.5, 0.33333333333333331483, 10000000000).
void DoubleToString(double value, Core::CCharString& text);

class CSkinParser : public IParserElementHandler
{
public:
    class CPublicState;

    // Saved parts of the public state.
    enum EPublicStateFlags : int
    {
        kStateFiles = 1,
        kStateVariables = 2,
        kStateTemplates = 4,
        kStateDefines = 8,
        kStateAll = 15,
    };

    // Limits on untrusted documents.
    static constexpr int kMaxElementDepth = 512;
    // The elements nested too deeply that the log names one by one; one more line says there were more.
    static constexpr int kNamedTooDeepElements = 10;
    static constexpr int kMaxIncludeDepth = 32;
    static constexpr int kMaxTemplateInstances = 128;
    static constexpr std::int64_t kMaxRepeatCount = 65536;
    static constexpr int kMaxEntityExpansions = 100;
    static constexpr long kMaxFileBytes = 16L * 1024 * 1024;

    explicit CSkinParser(Core::IMessageLog* log);
    ~CSkinParser() override;
    CSkinParser(const CSkinParser&) = delete;
    CSkinParser& operator=(const CSkinParser&) = delete;

    // Null or empty switches the root check off.
    void SetRootElementName(const char* name);
    // Lasts until the end of the following parse.
    void SetVariable(const char* name, const char* value);
    const Containers::CNamedAttributes& GetVariables() const { return m_variables; }

    // The reader owns the handler from the call on, also when the call fails (null name).
    bool SetElementStartHandler(const char* name, CElementStartHandler* handler);
    bool SetElementEndHandler(const char* name, CElementEndHandler* handler);
    void RemoveElementStartHandler(const char* name);
    void RemoveElementEndHandler(const char* name);
    void ClearElementHandlers();
    void ResetElementHandlers();

    bool ParseFile(const char* path);
    // A whole document as a NUL-terminated byte string; its encoding declaration applies.
    bool ParseText(const char* text);
    // One more file inside the running parse (INCLUDE).
    bool ParseIncludedFile(const char* path);

    const char* GetCurrentElementName() const { return m_currentElementName.c_str(); }
    const char* GetCurrentFile() const { return m_currentFile.GetString(); }
    const char* GetRootFolder() const { return m_rootFolder.GetString(); }
    // The reading position; 0 outside a parse.
    int GetCurrentLine() const;
    int GetCurrentColumn() const;
    // The reading position as a report names it: "line 12 of panels/top.xml" (the file as the
    // skin's folder sees it), "line 12" for a document read from a text; empty outside a parse.
    std::string DescribeCurrentPlace() const;

    // Lets a handler capture the content of its element instead of having it dispatched.
    void StartContentRecording(void* value);
    // The recorded content (owned by the caller), or null without a recording.
    IParsedTemplate* StopContentRecording(void** value);

    // out receives a new text (delete[]) with template parameters, then variables, replaced.
    void ExpandText(const char* text, char** out);

    // A new public state over this reader (deleted by the caller).
    Serialization::ISerializable* CreatePublicState(int flags);

    // File attributes (each answer a new text freed with delete[], or null).
    bool FileExists(const char* path);
    void ClearFileCache();
    char* GetFileAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                           const char* nameSuffix, const char* fileSuffix);
    char* GetFileAttributeByParts(const Containers::IConstNamedAttributes& attributes, const CNamePartList& parts);
    char* FindExistingFileAttribute(const Containers::IConstNamedAttributes& attributes, const CNamePartList& parts);
    char* FindFileAttribute(const Containers::IConstNamedAttributes& attributes, const CNamePartList& parts);
    char* FindFileAttributeWithSuffixes(const Containers::IConstNamedAttributes& attributes, const CNamePartList& parts,
                                        const CNamePartList& suffixParts);

    // The folders besides the skin's own from which the skin may read (the factory and user skin
    // folders); kept across parses.
    void SetSkinFolders(const std::vector<std::string>& folders);
    const std::vector<std::string>& GetSkinFolders() const { return m_skinFolders; }
    // The skin file itself must lie in the skin folders too (a nested skin, which another skin
    // named); kept across parses.
    void SetConfinedToSkinFolders(bool confined) { m_confined = confined; }

    // The user's own folders of the product (its presets and data folders), where the skin's
    // actions may also read and write files by paths the skin names; kept across parses.
    void SetUserDataFolders(const std::vector<std::string>& folders);
    const std::vector<std::string>& GetUserDataFolders() const { return m_userDataFolders; }
    // The files the user picked in the skin's file dialogs: one record for the reader's session,
    // which it hands on to the readers of its nested skins and collection items; never null.
    const std::shared_ptr<CChosenFiles>& GetChosenFiles() const { return m_chosenFiles; }
    void SetChosenFiles(std::shared_ptr<CChosenFiles> files);

    // Files the skin names (images, masks, fonts, cursors, nested skins, scripts) by the rule
    // INCLUDE follows: the skin's own folder and the skin folders (CSkinFileRule).
    CSkinFileRule GetFileRule() const;
    // Files the skin's actions read and write by paths the skin names: those places and the
    // user data folders.
    CSkinFileRule GetDataFileRule() const;
    // True when the path lies inside the folders; otherwise an Error "<path>: a skin may <use>
    // only files of its own folder or of the skin folders" is logged. Nothing is opened.
    bool MayUseFile(const char* path, const char* use = "use");
    // Reads a file the skin names, charged to the document budget (one file read and its bytes).
    // False with an Error when the file is refused, cannot be read or is missing (a missing file
    // is logged only when reportMissing is true).
    bool ReadSkinFile(const char* path, std::string& content, const char* use = "use", bool reportMissing = true);
    // Opens a file the skin names for a reader that takes a path (fonts), charged as ReadSkinFile
    // charges; -1 with the Error logged as ReadSkinFile logs it. The caller closes the descriptor.
    int OpenSkinFile(const char* path, const char* use = "use", bool reportMissing = true);

    // The budget of the document being read. Every parse begins a new one with the limits set
    // here; whoever builds more from the document later (collection items) shares it by handing
    // it to its own reader.
    const std::shared_ptr<CDocumentBudget>& GetDocumentBudget() const { return m_account.GetBudget(); }
    void SetDocumentBudget(std::shared_ptr<CDocumentBudget> budget);
    // Every following parse charges this budget instead of a new one: the budget of the skin that
    // holds the document (a nested skin charges the skin it is nested in). Null: a new one each.
    void SetSharedBudget(std::shared_ptr<CDocumentBudget> budget) { m_sharedBudget = std::move(budget); }
    void SetBudgetLimit(CDocumentBudget::EKind kind, std::int64_t limit);
    CBudgetAccount* GetBudgetAccount() override { return &m_account; }
    // True once this reader refused its document for going beyond the budget.
    bool IsRefused() const { return m_refused; }
    // Charges the budget for something built from the document (pixels of a picture); a refused
    // charge refuses the rest of the document with one Error.
    bool Charge(CDocumentBudget::EKind kind, std::int64_t amount);

    // REPEAT's integer reader: a decimal integer, else a constant formula truncated toward zero.
    bool ReadIntegerAttribute(const Containers::IConstNamedAttributes& attributes, const char* name, int& value);

    // The dispatcher, for the XML library's callbacks and for replayed templates.
    bool StartElement(const char* name, Containers::INamedAttributes& attributes) override;
    bool EndElement(const char* name) override;

    // Inspection, for the owners of recorded state and for tests.
    CDefineParser& GetDefines() { return m_defines; }
    CTemplateParser& GetTemplateRecorder() { return m_templateRecorder; }
    int GetDepth() const { return m_depth; }
    bool IsParsing() const { return m_parseLevel > 0; }

private:
    friend class CSkinParserSax;
    friend class CPublicState;

    enum class EOpenKind : std::uint8_t
    {
        kRefused,          // the start was refused; its end does nothing
        kRecordedRepeat,   // recorded into a REPEAT body
        kRecordedTemplate, // recorded into a TEMPLATE body
        kRecordedContent,  // recorded by a content recording
        kInDefine,         // a definition (or a refused reserved name) inside DEFINE
        kInUndefine,
        kTemplateInstance, // instantiated a template
        kHandled,          // reached its handler (or was skipped as unknown)
    };

    // One per open element, document and replayed alike: what its start did decides its end.
    struct COpenElement
    {
        EOpenKind kind = EOpenKind::kRefused;
        IParsedTemplateInstance* paused = nullptr; // owned: the instance waiting for this element's end
        std::size_t instanceBase = 0;              // instance stack size before the instance
        Core::CCharString handledAs;               // base type the element was handled as, when defined
        bool startedRecording = false;             // its start handler began a content recording
    };

    struct CLocalVariable
    {
        int level;
        Core::CCharString name;
    };

    void RegisterBuiltInHandlers();
    bool BeginParse();
    bool EndParse();
    void SetBuiltInVariables();
    void SetFileVariables();
    bool ReadSource(const char* path, const char* text);
    bool ReadFileContent(const char* path, std::string& content);
    bool DispatchStart(const char* name, Containers::INamedAttributes& attributes, std::size_t index);
    // The root-element checks; false (logged) when the element is refused.
    bool CheckRoot(const char* name);
    bool NoticeRefusal();
    // Logs why a file was not read.
    void LogFileVerdict(const char* path, CSkinFileRule::EVerdict verdict, const char* use);
    // Closes the open elements above base without their end handlers (a file aborted by the XML
    // library never delivers them).
    void UnwindOpenElements(std::size_t base);
    void PopLocalVariables();
    void Log(int severity, const char* text);
    void LogXmlProblem(int severity, const char* prefix, int line, const char* message);

    // Built-in directive handlers.
    bool OnInclude(const Containers::IConstNamedAttributes& attributes);
    bool OnIncludeOnce(const Containers::IConstNamedAttributes& attributes);
    bool OnDefineStart(const Containers::IConstNamedAttributes& attributes);
    bool OnDefineEnd();
    bool OnUndefineStart(const Containers::IConstNamedAttributes& attributes);
    bool OnUndefineEnd();
    bool OnTemplateStart(const Containers::IConstNamedAttributes& attributes);
    bool OnTemplateEnd();
    bool OnVariable(const Containers::IConstNamedAttributes& attributes);
    bool OnLocalVariable(const Containers::IConstNamedAttributes& attributes);
    bool OnRepeatStart(const Containers::IConstNamedAttributes& attributes);
    bool OnRepeatEnd();
    void ResetRepeatState();

    char* MakePath(const Containers::IConstNamedAttributes& attributes, const char* name) const;

    struct CPathHash
    {
        std::size_t operator()(const std::string& path) const noexcept { return CoreUtilities::Fnv1a32(path.c_str()); }
    };

    boost::unordered_map<std::string, bool, CPathHash> m_fileCache; // negative answers too
    TOwnedKeyMap<CElementStartHandler> m_startHandlers;
    TOwnedKeyMap<CElementEndHandler> m_endHandlers;
    Core::IMessageLog* m_log; // borrowed
    bool m_success = true;
    std::string m_currentElementName; // set for every element read: kept in a buffer that is reused
    bool m_rootSeen = false;
    CDefineParser m_defines;
    CTemplateParser m_templateRecorder;
    CTemplateParser m_repeatRecorder;
    std::int64_t m_repeatCount = 0;
    std::int64_t m_repeatStart = 0;
    Core::CCharString m_repeatIndexList;
    Core::CCharString m_repeatIndexName;
    bool m_repeatRecording = false;
    std::unique_ptr<CTemplateParser> m_contentRecorder;
    void* m_contentRecorderValue = nullptr;
    int m_contentRecorderDepth = 0;
    bool m_inDefine = false;
    bool m_inUndefine = false;
    bool m_inTemplate = false;
    XERCES_CPP_NAMESPACE::SAX2XMLReader* m_reader = nullptr;
    const XERCES_CPP_NAMESPACE::Locator* m_locator = nullptr;
    Containers::CNamedAttributes m_variables;
    Core::CCharString m_rootElementName;
    Core::CCharString m_currentFile;
    Core::CCharString m_rootFolder;
    std::set<Core::CCharString> m_includedOnce;
    std::vector<IParsedTemplateInstance*> m_instanceStack; // null entries open a new scope
    std::vector<CLocalVariable> m_localVariables;
    int m_depth = 0;
    int m_tooDeepElements = 0; // in this parse
    std::vector<COpenElement> m_openElements;
    std::vector<std::string> m_openIncludes; // resolved paths of the files being read
    boost::unordered_set<const char*, CoreUtilities::CCharHash, CoreUtilities::CCharEquals> m_defineChain; // names on the chain being applied
    int m_parseLevel = 0;
    CBudgetAccount m_account;
    std::shared_ptr<CDocumentBudget> m_sharedBudget;
    std::int64_t m_budgetLimits[CDocumentBudget::kKindCount];
    bool m_refused = false;
    std::vector<std::string> m_skinFolders; // resolved, each with its final '/'
    std::vector<std::string> m_userDataFolders; // resolved, each with its final '/'
    std::shared_ptr<CChosenFiles> m_chosenFiles = std::make_shared<CChosenFiles>();
    bool m_confined = false;
    std::unique_ptr<CSkinParserSax> m_sax;
};

} // namespace Velto::AppEngine
