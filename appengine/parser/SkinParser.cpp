/*
 * Reads a skin document with Xerces and carries out its directives while reading. SAX callbacks
 * become StartElement and EndElement calls; StartElement checks budget, load time and depth, and
 * DispatchStart picks what happens: record, define, undefine, replay a template or run a handler.
 * Replays come back through the same two methods, so replayed elements meet the same checks. Each
 * start pushes a record, and its end pops it to learn how to finish. Nested includes share depth,
 * instance stack, local variables and modes, so ParseIncludedFile restores what a file cut short
 * left behind; BeginParse and EndParse frame a whole parse.
 */
#include "appengine/parser/SkinParser.h"

#include "appengine/parser/AttributeExpansion.h"
#include "appengine/parser/TemplateNode.h"
#include "appengine/parser/XMLNamedAttributes.h"
#include "core/Command.h"
#include "core/File.h"
#include "core/MessageLog.h"
#include "core/Path.h"
#include "core/SkinShare.h"
#include "core/SystemFolders.h"
#include "math/formula/FormulaCompiler.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

namespace Velto::AppEngine
{

namespace
{

namespace xml = XERCES_CPP_NAMESPACE;

constexpr const char* kRepeatTemplateId = "RepeatTemplate";
constexpr const char* kRecordedContentId = "RecordedContent";

// The XML library is started once for the process and kept: its start and stop are not
// thread-safe, and readers on other threads may be parsing at any time.
bool StartXmlLibrary()
{
    // A failed start leaves the flag false, so the next reader tries again; after a success, later
    // calls only take the lock.
    static std::mutex mutex;
    static bool started = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!started)
    {
        try
        {
            xml::XMLPlatformUtils::Initialize("en_US");
            started = true;
        }
        catch (...)
        {
            return false;
        }
    }
    return true;
}

// What an element's handler reads as a number and is not wholly one goes to the load report, once
// per attribute: a value read otherwise than it writes ("1e9" as an integer) takes the handler's
// default; one that goes on after its number ("12px") counts as that number.
class CElementNumberReport final : public Containers::INumberAttributeObserver
{
public:
    // Both pointers are borrowed and must outlive the object. DispatchStart makes one for each
    // handler call, so the list of reported attributes starts empty with each element.
    CElementNumberReport(Core::IMessageLog* log, const char* element) : m_log(log), m_element(element) {}

    bool OnNotANumber(const char* name, const char* value, Containers::ENumberKind kind) override
    {
        if (!FirstReportOf(name))
            return true;
        std::string message = Named(name, value);
        message += kind == Containers::ENumberKind::kInteger ? " is not an integer"
                   : kind == Containers::ENumberKind::kReal  ? " is not a number"
                                                             : " is not a colour (#RRGGBB)";
        message += "; its default is used.";
        m_log->Log(Core::kSeverityWarning, message.c_str(), 0);
        return true;
    }

    // "12px" counts as 12, as skins have always been read; its author still learns that the rest
    // means nothing.
    void OnTrailingText(const char* name, const char* value, Containers::ENumberKind /*kind*/) override
    {
        if (!FirstReportOf(name))
            return;
        const std::string message = Named(name, value) + ": the text after the number is passed over.";
        m_log->Log(Core::kSeverityWarning, message.c_str(), 0);
    }

private:
    // An attribute read several times by an element is reported once.
    bool FirstReportOf(const char* name)
    {
        // Without a log the answer is false, and the callers build no message. One list serves
        // both kinds of report, so an attribute named as not a number is not named again for its
        // trailing text.
        if (m_log == nullptr || std::find(m_reported.begin(), m_reported.end(), name) != m_reported.end())
            return false;
        m_reported.emplace_back(name);
        return true;
    }

    std::string Named(const char* name, const char* value) const
    {
        // A value may be megabytes long; the start of it names it well enough.
        constexpr std::size_t kShown = 64;
        const std::string_view text(value);
        // A value of 70 bytes is shown as its first 64 followed by three dots; one of 64 or fewer
        // is shown whole.
        return std::string(m_element) + ": " + name + "=\"" + std::string(text.substr(0, kShown)) +
               (text.size() > kShown ? "...\"" : "\"");
    }

    Core::IMessageLog* m_log;
    const char* m_element;
    std::vector<std::string> m_reported;
};

void AppendInt64(Core::CCharString& text, std::int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so there is room for the
    // terminator, which to_chars does not write.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    *result.ptr = '\0';
    text.Append(digits);
}

std::string CurrentFolder()
{
    char* folder = ::getcwd(nullptr, 0);
    if (folder == nullptr)
        return {};
    std::string result(folder);
    std::free(folder);
    return result + "/";
}

// The folder of a path with its final '/', "" when it has none.
Core::CCharString FolderOf(const char* path)
{
    System::CPath p(path);
    p.ConvertBackslashes();
    Core::CCharString folder;
    folder.Adopt(p.GetFolder());
    return folder;
}

// A resolved form of an existing file's path, so that two spellings of one file compare equal.
std::string ResolvedPath(const char* path)
{
    char* resolved = ::realpath(path, nullptr);
    // A path that cannot be resolved is compared as it was written.
    if (resolved == nullptr)
        return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Thrown from the XML library's callbacks once the document was refused, so that the reader stops
// reading; caught where the reader was started.
struct CDocumentRefused
{
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The XML library's callbacks

// What the XML library holds while it reads skin documents on this thread (an including file's
// reader waits aside while its include is read, and a skin's nested skins are read while the skin
// that names them is): internal entities and attribute defaults of the DTD are expanded by the
// library itself, into one attribute value before the reader sees it, so only its own allocations
// can bound that. Beyond the limit an allocation throws the library's own out-of-memory exception,
// which it lets through to the reader's caller. Readers are made and deleted on one thread.
class CSkinParserXmlMemory final : public xml::MemoryManager
{
public:
    static constexpr XMLSize_t kLimit = XMLSize_t{256} << 20;

    // Exceptions take their memory from the library's own manager, so reporting a refused
    // allocation does not need another one that would be refused too.
    xml::MemoryManager* getExceptionMemoryManager() override { return xml::XMLPlatformUtils::fgMemoryManager; }

    void* allocate(XMLSize_t size) override
    {
        // Comparing with the room left cannot overflow, whatever size is asked for, since t_held
        // never goes beyond kLimit. The count belongs to the thread, so the readers of nested
        // documents on it draw on one limit.
        if (size > kLimit - t_held)
        {
            m_exceeded = true;
            throw xml::OutOfMemoryException();
        }
        void* block = std::malloc(size + kHeader);
        if (block == nullptr)
            throw xml::OutOfMemoryException();
        // The size is stored in front of the block, because deallocate gets only the pointer and
        // must subtract the same amount. With a header of 16 bytes, a request for 100 takes 116
        // from malloc, counts as 100 and returns the address 16 bytes in, aligned as malloc's own.
        std::memcpy(block, &size, sizeof size);
        t_held += size;
        return static_cast<char*>(block) + kHeader;
    }

    void deallocate(void* p) override
    {
        if (p == nullptr)
            return;
        char* block = static_cast<char*>(p) - kHeader;
        XMLSize_t size = 0;
        std::memcpy(&size, block, sizeof size);
        t_held -= size;
        std::free(block);
    }

    // Whether the limit refused an allocation since the last question.
    bool TakeExceeded() { return std::exchange(m_exceeded, false); }

private:
    static constexpr std::size_t kHeader = alignof(std::max_align_t);
    static thread_local XMLSize_t t_held;
    bool m_exceeded = false;
};

thread_local XMLSize_t CSkinParserXmlMemory::t_held = 0;

class CSkinParserSax : public xml::DefaultHandler
{
public:
    explicit CSkinParserSax(CSkinParser& parser) : m_parser(parser)
    {
        m_security.setEntityExpansionLimit(CSkinParser::kMaxEntityExpansions);
    }

    // A reader that fetches nothing: no external DTD, no default entity resolution (this object
    // refuses every external entity), bounded entity expansion, no validation, names as written.
    // sourceBytes: the size of the document it reads; EndReader follows once it is deleted.
    xml::SAX2XMLReader* CreateReader(std::size_t sourceBytes)
    {
        // Pushed before the reader is created, so that EndReader in ReadSource has a record to pop
        // even when creating or setting up the reader throws.
        m_texts.push_back(CDeliveredText{static_cast<std::int64_t>(sourceBytes), 0, 0});
        xml::SAX2XMLReader* reader = xml::XMLReaderFactory::createXMLReader(&m_memory);
        reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xml::XMLUni::fgXercesSchema, false);
        reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(xml::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        reader->setProperty(xml::XMLUni::fgXercesSecurityManager, &m_security);
        reader->setContentHandler(this);
        reader->setErrorHandler(this);
        reader->setEntityResolver(this);
        return reader;
    }

    void EndReader()
    {
        if (!m_texts.empty())
            m_texts.pop_back();
    }

    bool TakeMemoryExceeded() { return m_memory.TakeExceeded(); }

    void setDocumentLocator(const xml::Locator* const locator) override { m_parser.m_locator = locator; }

    // Element text never reaches a handler, but what entities expand into it is text the library
    // delivers all the same.
    void characters(const XMLCh* const, const XMLSize_t length) override
    {
        StopWhenRefused();
        Deliver(static_cast<std::int64_t>(length));
    }

    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                      const xml::Attributes& attributes) override
    {
        // Looked at as each callback starts, since a refusal inside the parser only sets a flag;
        // the exception thrown here is what ends the library's reading.
        StopWhenRefused();
        TranscodeToUtf8(qname, m_parser.m_currentElementName);
        // A copy: an INCLUDE reads its file through this same object while the element is open.
        const std::string name = m_parser.m_currentElementName;
        // One set per nesting level of these callbacks, reused from element to element.
        if (m_level == m_sets.size())
            m_sets.push_back(std::make_unique<CXMLNamedAttributes>());
        // The vector owns each set through a pointer, so this reference stays good when an INCLUDE
        // inside the element adds deeper levels and the vector grows. The attributes of the
        // including element are untouched by those of the file.
        CXMLNamedAttributes& set = *m_sets[m_level];
        set.Clear();
        const XMLSize_t count = attributes.getLength();
        std::int64_t delivered = 0;
        // The lengths are added up and charged before anything is copied and before m_level is
        // raised: a refusal thrown by Deliver leaves the level as it was.
        for (XMLSize_t i = 0; i < count; ++i)
            delivered += static_cast<std::int64_t>(xml::XMLString::stringLen(attributes.getValue(i)));
        Deliver(delivered);
        for (XMLSize_t i = 0; i < count; ++i)
            set.AppendUnique(attributes.getQName(i), attributes.getValue(i)); // XML refuses repeated names
        ++m_level;
        m_parser.StartElement(name.c_str(), set);
        --m_level;
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname) override
    {
        StopWhenRefused();
        std::string name;
        TranscodeToUtf8(qname, name);
        m_parser.EndElement(name.c_str());
    }

    void error(const xml::SAXParseException& e) override { Report(Core::kSeverityError, "line ", e); }
    void fatalError(const xml::SAXParseException& e) override { Report(Core::kSeverityError, "Fatal error line ", e); }
    void warning(const xml::SAXParseException& e) override { Report(Core::kSeverityWarning, "", e); }

    xml::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override
    {
        std::string id;
        TranscodeToUtf8(systemId, id);
        Core::CCharString text("External entity not loaded: ");
        text.Append(id.c_str());
        m_parser.Log(Core::kSeverityWarning, text.GetString());
        static const XMLByte kNothing[1] = {0};
        // An empty source takes the entity's place, so nothing is fetched and reading goes on; the
        // library owns the source it is given.
        return new xml::MemBufInputSource(kNothing, 0, "", false);
    }

private:
    // Text the library delivers for one document: attribute values (DTD defaults included) and
    // element text. Written out, a character takes at least one byte of the document in every
    // encoding, so what goes beyond the document's size was written by entities and defaults:
    // that growth is charged as attribute text, and the document is refused once it goes beyond.
    struct CDeliveredText
    {
        std::int64_t sourceBytes;
        std::int64_t delivered;
        std::int64_t charged;
    };

    void Deliver(std::int64_t characters)
    {
        if (m_texts.empty() || characters <= 0)
            return;
        CDeliveredText& text = m_texts.back();
        text.delivered += characters;
        // For a source of 1000 bytes, 900 delivered give -100 and no charge; 300 more give 200,
        // charged whole; 50 more give 250, of which only the new 50 are charged.
        const std::int64_t growth = text.delivered - text.sourceBytes;
        if (growth <= text.charged)
            return;
        const std::int64_t more = growth - text.charged;
        text.charged = growth;
        if (!m_parser.Charge(CDocumentBudget::kAttributeBytes, more))
        {
            m_parser.LogXmlProblem(Core::kSeverityError, "line ", m_parser.GetCurrentLine(),
                                   "the document's entities and attribute defaults expand it beyond its limit");
            throw CDocumentRefused();
        }
    }

    void StopWhenRefused()
    {
        if (m_parser.m_refused)
            throw CDocumentRefused();
    }

    void Report(int severity, const char* prefix, const xml::SAXParseException& e)
    {
        // Errors fail the parse but nothing is thrown here, so the library decides whether it
        // reads on; warnings leave the outcome alone.
        if (severity == Core::kSeverityError)
            m_parser.m_success = false;
        std::string message;
        TranscodeToUtf8(e.getMessage(), message);
        m_parser.LogXmlProblem(severity, prefix, static_cast<int>(e.getLineNumber()), message.c_str());
    }

    CSkinParser& m_parser;
    xml::SecurityManager m_security;
    CSkinParserXmlMemory m_memory; // before the readers that use it, which go first
    std::vector<CDeliveredText> m_texts; // one per reader, the innermost last
    std::vector<std::unique_ptr<CXMLNamedAttributes>> m_sets;
    std::size_t m_level = 0;
};

// ---------------------------------------------------------------------------------------------
// Construction and handlers

void DoubleToString(double value, Core::CCharString& text)
{
    // Twenty significant digits are enough to give the same double back: 0.1 becomes
    // 0.10000000000000000555.
    text.Format("%.20g", value);
}

CSkinParser::CSkinParser(Core::IMessageLog* log)
    : m_log(log),
      m_defines(log),
      m_templateRecorder("TEMPLATE", "TEMPLATE_INNER_CONTENT", log),
      m_repeatRecorder("REPEAT", nullptr, log),
      m_sax(std::make_unique<CSkinParserSax>(*this))
{
    // The limits come first: the call below copies them into a new budget, as no shared one is
    // given.
    std::copy(std::begin(CDocumentBudget::kDefaultLimits), std::end(CDocumentBudget::kDefaultLimits),
              std::begin(m_budgetLimits));
    SetDocumentBudget(nullptr);
    m_openElements.reserve(64);
    m_instanceStack.reserve(16);
    RegisterBuiltInHandlers();
}

CSkinParser::~CSkinParser()
{
    // Instances still paused are deleted before the recorded templates, as IParsedTemplate
    // demands. Outside a parse the unwinding calls no end handler.
    UnwindOpenElements(0);
    m_contentRecorder.reset();
    // Templates before their instances' owners are gone: no instance is alive here.
    m_templateRecorder.Clear();
    m_repeatRecorder.Clear();
}

void CSkinParser::Log(int severity, const char* text)
{
    if (m_log != nullptr)
        m_log->Log(severity, text, 0);
}

void CSkinParser::LogXmlProblem(int severity, const char* prefix, int line, const char* message)
{
    System::CPath file(m_currentFile);
    file.MakeRelative(m_rootFolder.GetString());
    Core::CCharString text(prefix);
    AppendInt64(text, line);
    text.Append(": ");
    text.Append(message);
    text.Append(" (");
    text.Append(file.GetString());
    text.Append(")");
    Log(severity, text.GetString());
}

void CSkinParser::SetRootElementName(const char* name)
{
    m_rootElementName = name;
}

void CSkinParser::SetVariable(const char* name, const char* value)
{
    m_variables.SetValue(name, value);
}

bool CSkinParser::SetElementStartHandler(const char* name, CElementStartHandler* handler)
{
    // Owned from the first line, so the handler is deleted on each path that does not store it, a
    // null name included. Insert refuses a name already there, which is why the earlier handler is
    // removed, and thereby deleted, first.
    std::unique_ptr<CElementStartHandler> owned(handler);
    if (name == nullptr)
        return false;
    m_startHandlers.Remove(name);
    return m_startHandlers.Insert(name, std::move(owned));
}

bool CSkinParser::SetElementEndHandler(const char* name, CElementEndHandler* handler)
{
    std::unique_ptr<CElementEndHandler> owned(handler);
    if (name == nullptr)
        return false;
    m_endHandlers.Remove(name);
    return m_endHandlers.Insert(name, std::move(owned));
}

void CSkinParser::RemoveElementStartHandler(const char* name)
{
    m_startHandlers.Remove(name);
}

void CSkinParser::RemoveElementEndHandler(const char* name)
{
    m_endHandlers.Remove(name);
}

void CSkinParser::ClearElementHandlers()
{
    m_startHandlers.Clear();
    m_endHandlers.Clear();
}

void CSkinParser::ResetElementHandlers()
{
    // This drops the built-in handlers along with the added ones, so they have to be registered
    // again; without them a directive such as INCLUDE would be skipped as an unknown tag.
    ClearElementHandlers();
    RegisterBuiltInHandlers();
}

void CSkinParser::RegisterBuiltInHandlers()
{
    using Start = Core::TArgReturnCommand<CSkinParser, bool, const Containers::IConstNamedAttributes&>;
    using End = Core::TReturnCommand<CSkinParser, bool>;
    // A name registered here is also reserved: DispatchStart refuses a definition of any element
    // that has a start handler. The ones without an end handler, such as INCLUDE, are complete
    // once their start has run.
    SetElementStartHandler("INCLUDE", new Start(this, &CSkinParser::OnInclude));
    SetElementStartHandler("INCLUDE_ONCE", new Start(this, &CSkinParser::OnIncludeOnce));
    SetElementStartHandler("DEFINE", new Start(this, &CSkinParser::OnDefineStart));
    SetElementEndHandler("DEFINE", new End(this, &CSkinParser::OnDefineEnd));
    SetElementStartHandler("UNDEFINE", new Start(this, &CSkinParser::OnUndefineStart));
    SetElementEndHandler("UNDEFINE", new End(this, &CSkinParser::OnUndefineEnd));
    SetElementStartHandler("TEMPLATE", new Start(this, &CSkinParser::OnTemplateStart));
    SetElementEndHandler("TEMPLATE", new End(this, &CSkinParser::OnTemplateEnd));
    SetElementStartHandler("VARIABLE", new Start(this, &CSkinParser::OnVariable));
    SetElementStartHandler("LOCAL_VARIABLE", new Start(this, &CSkinParser::OnLocalVariable));
    SetElementStartHandler("REPEAT", new Start(this, &CSkinParser::OnRepeatStart));
    SetElementEndHandler("REPEAT", new End(this, &CSkinParser::OnRepeatEnd));
}

// ---------------------------------------------------------------------------------------------
// Parses

void CSkinParser::SetBuiltInVariables()
{
    // Set again for each parse, because EndParse clears all variables.
    SetVariable("_SYSTEM_TYPE_", "Mac");
    char* folder = nullptr;
    System::GetProgramFilesFolder(folder);
    SetVariable("_PROGRAM_FILES_PATH_", folder);
    SetVariable("_PROGRAM_FILES_PATH_X86_", folder);
    SetVariable("_PROGRAM_FILES_PATH_X64_", folder);
    delete[] folder;
    folder = nullptr;
    System::GetUserDocumentsFolder(folder);
    SetVariable("_USER_DOCUMENTS_PATH_", folder);
    delete[] folder;
    SetVariable("_PROCESSOR_ARCHITECTURE_", "x86");
}

void CSkinParser::SetFileVariables()
{
    SetVariable("_FILE_", m_currentFile.GetString());
    SetVariable("_DIR_", FolderOf(m_currentFile.GetString()).GetString());
}

bool CSkinParser::BeginParse()
{
    // Raised even when the library cannot start: the callers run EndParse whatever this method
    // answers, and that lowers it again.
    ++m_parseLevel;
    bool result = true;
    if (!StartXmlLibrary())
    {
        Log(Core::kSeverityError, "Unknown internal error");
        result = false;
    }
    // The variables are not cleared here, since those set by the caller before the parse must
    // reach it. EndParse clears them, so they have to be set anew for each parse.
    m_repeatRecorder.Clear();
    ResetRepeatState();
    m_includedOnce.clear();
    m_rootSeen = false;
    m_inDefine = false;
    m_inUndefine = false;
    m_inTemplate = false;
    m_depth = 0;
    m_tooDeepElements = 0;
    m_success = true;
    // A shared budget goes on from what others have used; without one, a fresh budget is made. As
    // the account is opened anew, refusals made before this parse do not count against it.
    SetDocumentBudget(m_sharedBudget);
    SetBuiltInVariables();
    return result;
}

bool CSkinParser::EndParse()
{
    // Comes first, while m_parseLevel is still above zero and the recorder still exists: only then
    // does the unwinding run the end handler of an element that started a content recording. The
    // instances it deletes must also go before the templates cleared below.
    UnwindOpenElements(0);
    m_instanceStack.clear();
    m_localVariables.clear();
    m_openIncludes.clear();
    m_defines.Clear();
    m_templateRecorder.Clear();
    m_repeatRecorder.Clear();
    ResetRepeatState();
    // A recording whose element never ended (its file was aborted) must not catch later elements.
    m_contentRecorder.reset();
    m_contentRecorderValue = nullptr;
    m_contentRecorderDepth = 0;
    m_variables.Clear();
    m_includedOnce.clear();
    m_rootSeen = false;
    m_inDefine = false;
    m_inUndefine = false;
    m_inTemplate = false;
    m_rootFolder.Clear(true);
    m_depth = 0;
    m_locator = nullptr;
    --m_parseLevel;
    return true;
}

bool CSkinParser::ParseFile(const char* path)
{
    if (m_parseLevel > 0)
    {
        Log(Core::kSeverityError, "A skin cannot be read by a reader that is already reading one");
        return false;
    }
    bool result = BeginParse();
    if (result)
    {
        System::CPath full(path);
        full.Normalize();
        full.MakeAbsolute(m_rootFolder.GetString());
        // A skin opened by a relative path gets an absolute folder: "_DIR_" and the paths made
        // from the root folder must not be joined to it a second time.
        if (!full.IsAbsolute())
            full.MakeAbsolute(CurrentFolder().c_str());
        m_rootFolder.Adopt(full.GetFolder());
        result = ParseIncludedFile(full.GetString());
    }
    // A refusal counts even when the reading ended well, for example one made by another user of a
    // shared budget during the parse.
    result = !m_account.IsRefused() && result;
    EndParse();
    return result;
}

bool CSkinParser::ParseText(const char* text)
{
    if (m_parseLevel > 0)
    {
        Log(Core::kSeverityError, "A skin cannot be read by a reader that is already reading one");
        return false;
    }
    // BeginParse stands first so that it runs for a null text too; the EndParse below then has
    // something to undo.
    bool result = BeginParse() && text != nullptr;
    if (result)
        result = ReadSource(nullptr, text);
    result = !m_account.IsRefused() && result;
    EndParse();
    return result;
}

bool CSkinParser::ReadSource(const char* path, const char* text)
{
    // ParseIncludedFile may also be called outside a parse.
    if (!StartXmlLibrary())
    {
        Log(Core::kSeverityError, "Unknown internal error");
        return false;
    }
    std::string content;
    if (text == nullptr)
    {
        if (!ReadFileContent(path, content))
            return false;
        // This pointer also marks the text as coming from a file: its length is then the content's
        // own size, zero bytes included, while a text handed in ends at its first zero.
        text = content.c_str();
    }
    // Saved because an INCLUDE comes here again from inside a callback of the outer reader, which
    // is put back at the end.
    xml::SAX2XMLReader* keptReader = m_reader;
    bool result = false;
    xml::SAX2XMLReader* reader = nullptr;
    // Files are read here rather than by the library: what is read is known to be one regular
    // file of a bounded size, and the library never opens a path itself.
    const std::size_t length = text == content.c_str() ? content.size() : std::strlen(text);
    try
    {
        reader = m_sax->CreateReader(length);
        m_reader = reader;
        xml::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), length, "", false);
        reader->parse(source);
        result = m_success;
    }
    catch (const CDocumentRefused&)
    {
    }
    catch (const xml::OutOfMemoryException&)
    {
        m_success = false;
        // The flag tells the limit of CSkinParserXmlMemory from a real lack of memory. Asking
        // clears it, so the next document starts without it.
        if (m_sax->TakeMemoryExceeded())
        {
            Core::CCharString text("the document takes more than ");
            AppendInt64(text, static_cast<std::int64_t>(CSkinParserXmlMemory::kLimit >> 20));
            text.Append(" MiB to read once its entities and attribute defaults are expanded");
            LogXmlProblem(Core::kSeverityError, "line ", GetCurrentLine(), text.GetString());
        }
        else
            Log(Core::kSeverityError, "Out of memory");
    }
    catch (const xml::XMLException&)
    {
        Log(Core::kSeverityError, "Internal error");
    }
    catch (...)
    {
        Log(Core::kSeverityError, "Internal error");
    }
    // The locator belongs to the reader: it goes with it.
    m_locator = nullptr;
    delete reader;
    m_sax->EndReader();
    m_reader = keptReader;
    return result;
}

bool CSkinParser::ReadFileContent(const char* path, std::string& content)
{
    // The skin file itself is read from wherever it was asked for, unless another skin named it;
    // what it includes follows the skin's rule.
    const bool included = m_openIncludes.size() > 1;
    // m_openIncludes already holds the file being read, so its size is 1 for the skin file itself,
    // 2 for a file it includes and 3 for one included by that.
    const CSkinFileRule rule = included ? GetFileRule() : m_confined ? CSkinFileRule("", m_skinFolders) : CSkinFileRule();
    const char* use = included ? "include" : "use";
    CSkinFileRule::EVerdict verdict = CSkinFileRule::EVerdict::kAllowed;
    struct stat info
    {
    };
    const int fd = rule.Open(path, verdict, &info);
    if (fd < 0)
    {
        LogFileVerdict(path, verdict, use);
        return false;
    }
    // A file beyond the size is refused by the read, which says so.
    const bool charged = info.st_size > kMaxFileBytes ||
                         Charge(CDocumentBudget::kReadBytes, static_cast<std::int64_t>(info.st_size));
    // The charge uses the size of the opened descriptor and comes before the read, so a refused
    // file takes no memory for its content. Charge has already seen to the log.
    if (!charged)
    {
        ::close(fd);
        return false;
    }
    const System::ERegularFileError error = System::ReadOpenedFile(fd, kMaxFileBytes, content);
    ::close(fd);
    if (error == System::ERegularFileError::kNone)
        return true;
    LogFileVerdict(path, error == System::ERegularFileError::kTooLarge ? CSkinFileRule::EVerdict::kTooLarge
                                                                       : CSkinFileRule::EVerdict::kUnreadable,
                   use);
    return false;
}

void CSkinParser::LogFileVerdict(const char* path, CSkinFileRule::EVerdict verdict, const char* use)
{
    Core::CCharString text(path);
    switch (verdict)
    {
    case CSkinFileRule::EVerdict::kAllowed:
        return;
    case CSkinFileRule::EVerdict::kMissing:
        text.Append(": file does not exist");
        break;
    case CSkinFileRule::EVerdict::kOutside:
        text.Append(": a skin may ");
        text.Append(use);
        text.Append(" only files of its own folder or of the skin folders");
        break;
    case CSkinFileRule::EVerdict::kNotRegular:
        text.Append(": not a regular file");
        break;
    case CSkinFileRule::EVerdict::kUnreadable:
        text.Append(": file cannot be read");
        break;
    case CSkinFileRule::EVerdict::kTooLarge:
        text.Append(": file is larger than ");
        AppendInt64(text, kMaxFileBytes);
        text.Append(" bytes");
        break;
    }
    Log(Core::kSeverityError, text.GetString());
}

CSkinFileRule CSkinParser::GetFileRule() const
{
    return CSkinFileRule(m_rootFolder.GetString(), m_skinFolders);
}

CSkinFileRule CSkinParser::GetDataFileRule() const
{
    // The user data folders widen this rule only; includes and OpenSkinFile go by GetFileRule,
    // without them.
    std::vector<std::string> folders = m_skinFolders;
    folders.insert(folders.end(), m_userDataFolders.begin(), m_userDataFolders.end());
    return CSkinFileRule(m_rootFolder.GetString(), folders);
}

bool CSkinParser::MayUseFile(const char* path, const char* use)
{
    // A null or empty path has no place to judge and is left to the code that opens it. The answer
    // rests on the name alone; the opened file is judged again when it is read, as in
    // ReadFileContent.
    if (path == nullptr || *path == '\0' || GetFileRule().Contains(path))
        return true;
    LogFileVerdict(path, CSkinFileRule::EVerdict::kOutside, use);
    return false;
}

int CSkinParser::OpenSkinFile(const char* path, const char* use, bool reportMissing)
{
    CSkinFileRule::EVerdict verdict = CSkinFileRule::EVerdict::kAllowed;
    struct stat info
    {
    };
    const int fd = GetFileRule().Open(path, verdict, &info);
    if (fd < 0)
    {
        if (verdict != CSkinFileRule::EVerdict::kMissing || reportMissing)
            LogFileVerdict(path, verdict, use);
        return -1;
    }
    // The size is checked before the charges, so a file that is too large takes nothing from the
    // budget.
    if (info.st_size > kMaxFileBytes)
    {
        ::close(fd);
        LogFileVerdict(path, CSkinFileRule::EVerdict::kTooLarge, use);
        return -1;
    }
    // The file count goes first and stays charged when the bytes are refused. That changes nothing
    // for the document, as one refusal ends it.
    if (!Charge(CDocumentBudget::kFileReads, 1) || !Charge(CDocumentBudget::kReadBytes, static_cast<std::int64_t>(info.st_size)))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CSkinParser::ReadSkinFile(const char* path, std::string& content, const char* use, bool reportMissing)
{
    content.clear();
    const int fd = OpenSkinFile(path, use, reportMissing);
    if (fd < 0)
        return false;
    const System::ERegularFileError error = System::ReadOpenedFile(fd, kMaxFileBytes, content);
    ::close(fd);
    if (error == System::ERegularFileError::kNone)
        return true;
    LogFileVerdict(path, CSkinFileRule::EVerdict::kUnreadable, use);
    return false;
}

bool CSkinParser::ParseIncludedFile(const char* path)
{
    // Both are put back at the end whatever happens between: the including file goes on being
    // read, and its messages must name its own file and line.
    const Core::CCharString keptFile = m_currentFile;
    const xml::Locator* keptLocator = m_locator;

    System::CPath normalized(path);
    normalized.Normalize();
    m_currentFile = normalized.GetString();
    SetFileVariables();

    bool result = false;
    if (FileExists(path))
    {
        const std::string resolved = ResolvedPath(path);
        bool open = false;
        // Only files still open are compared, so one file may be included twice in a row, but not
        // from inside itself, directly or through another. The paths are resolved, so a link to an
        // open file counts as that file.
        for (const std::string& file : m_openIncludes)
            open = open || file == resolved;
        if (open || static_cast<int>(m_openIncludes.size()) >= kMaxIncludeDepth)
        {
            Core::CCharString text(path);
            text.Append(open ? ": file includes itself" : ": files included too deeply");
            // Where the INCLUDE stands: the including file is still the locator's.
            if (keptLocator != nullptr && !keptFile.IsEmpty())
            {
                System::CPath including(keptFile);
                including.MakeRelative(m_rootFolder.GetString());
                text.Append(" (line ");
                AppendInt64(text, static_cast<std::int64_t>(keptLocator->getLineNumber()));
                text.Append(" of ");
                text.Append(including.GetString());
                text.Append(")");
            }
            Log(Core::kSeverityError, text.GetString());
        }
        else
        {
            // What the file opens it must close; a file the XML library aborts leaves its
            // elements and modes open, and they are closed here without their ends.
            const std::size_t openBase = m_openElements.size();
            const int depth = m_depth;
            const bool inDefine = m_inDefine;
            const bool inUndefine = m_inUndefine;
            const bool inTemplate = m_inTemplate;
            const bool repeatRecording = m_repeatRecording;
            const CTemplateParser* contentRecorder = m_contentRecorder.get();
            m_openIncludes.push_back(resolved);
            result = Charge(CDocumentBudget::kFileReads, 1) && ReadSource(path, nullptr);
            m_openIncludes.pop_back();
            if (m_openElements.size() > openBase)
            {
                UnwindOpenElements(openBase);
                // Unwinding pops records without counting levels down, so the depth is set back by
                // hand; only then can PopLocalVariables tell which variables belonged to the
                // file's lost elements.
                m_depth = depth;
                PopLocalVariables();
                m_inDefine = inDefine;
                m_inUndefine = inUndefine;
                if (m_inTemplate && !inTemplate)
                {
                    // Repeated until nothing is being recorded, since one EndTemplate may not be
                    // enough when templates are nested.
                    while (m_templateRecorder.IsRecording())
                        m_templateRecorder.EndTemplate();
                    m_inTemplate = false;
                }
                if (m_repeatRecording && !repeatRecording)
                {
                    // A REPEAT cut short is dropped and not replayed: its body is incomplete.
                    m_repeatRecorder.Clear();
                    ResetRepeatState();
                }
                // Still different only when the end handler run by the unwinding did not take the
                // recording back. A recorder that was there before the file compares equal and
                // goes on.
                if (m_contentRecorder.get() != contentRecorder)
                {
                    m_contentRecorder.reset();
                    m_contentRecorderValue = nullptr;
                    m_contentRecorderDepth = 0;
                }
            }
        }
    }
    else
    {
        Core::CCharString text(path);
        text.Append(": file does not exist");
        Log(Core::kSeverityError, text.GetString());
    }

    m_currentFile = keptFile;
    m_locator = keptLocator;
    SetFileVariables();
    return result;
}

int CSkinParser::GetCurrentLine() const
{
    // During a replay the locator still points into the document, so this is the line of the
    // element that set the replay off.
    return m_locator != nullptr ? static_cast<int>(m_locator->getLineNumber()) : 0;
}

std::string CSkinParser::DescribeCurrentPlace() const
{
    if (m_locator == nullptr)
        return {};
    std::string place = "line " + std::to_string(GetCurrentLine());
    if (!m_currentFile.IsEmpty())
    {
        System::CPath file(m_currentFile);
        file.MakeRelative(m_rootFolder.GetString());
        place += " of ";
        place += file.GetString();
    }
    return place;
}

int CSkinParser::GetCurrentColumn() const
{
    return m_locator != nullptr ? static_cast<int>(m_locator->getColumnNumber()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

bool CSkinParser::StartElement(const char* name, Containers::INamedAttributes& attributes)
{
    const std::size_t index = m_openElements.size();
    // The record is pushed before any check, because the matching EndElement comes for a refused
    // element as well and pops one.
    m_openElements.emplace_back();
    if (name == nullptr)
        name = "";
    if (NoticeRefusal() || !Charge(CDocumentBudget::kElements, 1))
        return false;
    // A load that took too long (thousands of nested skins, each a skin of its own to build) goes
    // no further, wherever its time went.
    if (Core::CSkinShare::IsLoadBeyond())
    {
        // Load time is not charged, so its refusal is counted by hand; NoticeRefusal then finds it
        // through the account and logs it like the others.
        m_account.GetBudget()->Refuse(CDocumentBudget::kLoadTime);
        NoticeRefusal();
        return false;
    }
    // The depth tested is the number of open records, so elements opened by replays count along
    // with those written in the document.
    if (index >= static_cast<std::size_t>(kMaxElementDepth))
    {
        // A document nested 100,000 deep would otherwise give as many lines to its report.
        ++m_tooDeepElements;
        if (m_tooDeepElements <= kNamedTooDeepElements)
        {
            Core::CCharString text(name);
            text.Append(": elements are nested too deeply");
            LogXmlProblem(Core::kSeverityError, "line ", GetCurrentLine(), text.GetString());
        }
        else if (m_tooDeepElements == kNamedTooDeepElements + 1)
            LogXmlProblem(Core::kSeverityError, "line ", GetCurrentLine(),
                          "more elements are nested too deeply; they are not named one by one");
        m_success = false;
        return false;
    }
    return DispatchStart(name, attributes, index);
}

bool CSkinParser::NoticeRefusal()
{
    // A charge refused elsewhere (a replay's attribute text, an item built from this document)
    // refuses the rest of the document as well.
    if (!m_refused && m_account.IsRefused())
    {
        // Remembered here, so that the reason is logged once, however many elements still arrive.
        m_refused = true;
        m_success = false;
        Log(Core::kSeverityError, m_account.GetBudget()->DescribeLimit(m_account.GetBudget()->GetLastRefused()).c_str());
    }
    return m_refused;
}

bool CSkinParser::Charge(CDocumentBudget::EKind kind, std::int64_t amount)
{
    if (m_refused)
        return false;
    // A failed charge raises the refusal count, which NoticeRefusal reads; the answer is therefore
    // also false when a charge made elsewhere on the budget was refused in the meantime.
    m_account.Charge(kind, amount);
    return !NoticeRefusal();
}

bool CSkinParser::CheckRoot(const char* name)
{
    if (m_rootElementName.IsEmpty())
        return true;
    Core::CCharString problem;
    // The first name checked has to be the root's, and no later one may be. DispatchStart also
    // passes the base types of definitions, so a definition cannot bring the root element in again
    // further down.
    if (!m_rootSeen)
    {
        m_rootSeen = true;
        if (!(m_rootElementName == name))
        {
            problem = "Invalid file: root element must be '";
            problem.Append(m_rootElementName.GetString());
            problem.Append("'");
        }
    }
    else if (m_rootElementName == name)
    {
        problem = "Invalid file: '";
        problem.Append(m_rootElementName.GetString());
        problem.Append("' is reserved for root element");
    }
    if (problem.IsEmpty())
        return true;
    Log(Core::kSeverityError, problem.GetString());
    return false;
}

bool CSkinParser::DispatchStart(const char* name, Containers::INamedAttributes& attributes, std::size_t index)
{
    // The vector of open elements grows during replays: always reach the record by its index.
    const auto record = [this, index]() -> COpenElement& { return m_openElements[index]; };
    const auto refuse = [&]() {
        record().kind = EOpenKind::kRefused;
        m_success = false;
        return false;
    };
    bool result = true;
    // The modes are tried in a fixed order. A REPEAT body is recorded as it comes, directives and
    // nested REPEATs included; those take effect when the body is replayed. Only the outer REPEAT
    // has a kHandled record, so only its end reaches OnRepeatEnd.
    if (m_repeatRecording)
    {
        record().kind = EOpenKind::kRecordedRepeat;
        m_repeatRecorder.StartElement(name, attributes);
    }
    else if (m_inDefine)
    {
        record().kind = EOpenKind::kInDefine;
        ++m_depth;
        // Each element inside DEFINE, at any depth, is a definition of its own name and is not
        // handled. Its variable references are replaced here, with the values of this moment and
        // not those of a later use.
        if (m_startHandlers.Find(name) != nullptr)
        {
            Core::CCharString text(name);
            text.Append(": you cannot redefine reserved elements. Please choose another name for your definition");
            Log(Core::kSeverityError, text.GetString());
            result = false;
        }
        else if (!ExpandReferences(m_variables, attributes, &m_account) || NoticeRefusal())
            result = false;
        else
            m_defines.Define(name, attributes);
    }
    else if (m_inTemplate)
    {
        // Handed over before any reference is replaced here; variables are looked up when the
        // replayed element is dispatched.
        record().kind = EOpenKind::kRecordedTemplate;
        m_templateRecorder.StartElement(name, attributes);
    }
    else if (m_inUndefine)
    {
        record().kind = EOpenKind::kInUndefine;
        ++m_depth;
        m_defines.Undefine(name);
    }
    else
    {
        if (!CheckRoot(name))
            return refuse();

        // A defined name is handled once more under its base type, down the chain of definitions;
        // each step costs an element of the budget, and a chain that comes back to a name on it
        // is refused.
        const char* const written = name;
        m_defineChain.clear();
        std::size_t addedBytes = 0;
        while (const char* baseType = m_defines.ApplyDefinition(name, attributes, &addedBytes))
        {
            if (m_defineChain.empty())
                m_defineChain.insert(name);
            // With A defined as B and B as A, the set holds A, takes B, then refuses A. Without
            // this test the loop would run until the budget was used up.
            if (!m_defineChain.insert(baseType).second)
            {
                Core::CCharString text(written);
                text.Append(": the base types of its definition lead back to '");
                text.Append(baseType);
                text.Append("'");
                Log(Core::kSeverityError, text.GetString());
                return refuse();
            }
            if (!Charge(CDocumentBudget::kAttributeBytes, static_cast<std::int64_t>(addedBytes)) ||
                !Charge(CDocumentBudget::kElements, 1))
                return refuse();
            if (!CheckRoot(baseType))
            {
                // The answer stays true, as for other defined elements, but refuse has already
                // failed the parse.
                refuse();
                return true;
            }
            addedBytes = 0;
            // Only a definition changes the name, which is why comparing it with the written one
            // as a pointer, below, tells whether the element was defined.
            name = baseType;
        }
        // The answer of a defined element is true; its handler's answer still counts for the parse.
        const bool defined = name != written;

        if (!ExpandReferences(m_variables, attributes, &m_account) || NoticeRefusal())
            return refuse();

        if (CTemplateRootNode* found = m_templateRecorder.GetTemplatesMap().FindRoot(name))
        {
            // Counts the instances alive now, paused ones included, so a template used many times
            // one after another does not come near the limit. The element is refused, which fails
            // the parse, although the message is a warning.
            if (found->GetInstanceCount() >= kMaxTemplateInstances)
            {
                Core::CCharString text("Recursion detected: '");
                text.Append(name);
                text.Append(" has been recursively instantiated more than 128 times.");
                Log(Core::kSeverityWarning, text.GetString());
                refuse();
                return defined;
            }
            ++m_depth;
            IParsedTemplateInstance* instance = found->CreateInstance(attributes, this);
            const std::size_t base = m_instanceStack.size();
            record().kind = EOpenKind::kTemplateInstance;
            record().instanceBase = base;
            // The null marks where a template's instance begins: ExpandText looks down for the
            // nearest one and uses only what lies above it, so the parameters of an outer template
            // do not reach the texts of this one.
            m_instanceStack.push_back(nullptr);
            m_instanceStack.push_back(instance);
            if (instance->Continue())
            {
                if (m_instanceStack.size() > base)
                    m_instanceStack.resize(base);
                delete instance;
            }
            else
            {
                // The replay stopped inside elements it opened (they end after this element):
                // this element's record goes above theirs, so that its end, which comes first,
                // finds it on top.
                record().paused = instance;
                // With this record at 4 and two opened by the replay at 5 and 6, the order becomes
                // 5, 6, 4. This element's end then finds its own record, and the resumed replay
                // ends 6 and 5. From here on the index no longer leads to this element's record.
                std::rotate(m_openElements.begin() + static_cast<std::ptrdiff_t>(index),
                            m_openElements.begin() + static_cast<std::ptrdiff_t>(index) + 1, m_openElements.end());
            }
            // The level counts only while the replay runs; elements it left open keep their own.
            // EndElement therefore does not lower the depth for a template instance.
            --m_depth;
            PopLocalVariables();
        }
        else if (m_contentRecorder)
        {
            // Content arrives here with definitions applied, references replaced and templates
            // replayed, unlike the bodies of TEMPLATE and REPEAT. What is left, directives
            // included, is stored and not carried out.
            record().kind = EOpenKind::kRecordedContent;
            ++m_contentRecorderDepth;
            m_contentRecorder->StartElement(name, attributes);
        }
        else
        {
            record().kind = EOpenKind::kHandled;
            // The end arrives under the written name, so the base type is kept for finding the
            // matching end handler.
            if (defined)
                record().handledAs = name;
            ++m_depth;
            if (CElementStartHandler* handler = m_startHandlers.Find(name))
            {
                // A handler may begin a recording by calling StartContentRecording. The element is
                // then marked, so that UnwindOpenElements can find its end handler by name should
                // the file stop before the end.
                const bool recording = m_contentRecorder != nullptr;
                CElementNumberReport numbers(m_log, name);
                const Containers::CWholeNumberScope wholeNumbers(numbers);
                result = handler->Execute(attributes);
                if (!recording && m_contentRecorder)
                {
                    record().startedRecording = true;
                    record().handledAs = name;
                }
            }
            else
            {
                // An unknown tag is only noted: it does not fail the parse, and its children are
                // dispatched as usual.
                Core::CCharString text("Skipping '");
                text.Append(name);
                text.Append("': unknown tag");
                Log(Core::kSeverityInfo, text.GetString());
            }
        }
        m_success = m_success && result;
        return defined || result;
    }
    m_success = m_success && result;
    return result;
}

bool CSkinParser::EndElement(const char* name)
{
    if (m_openElements.empty())
    {
        Core::CCharString text(name);
        text.Append(": end of an element that was not started");
        Log(Core::kSeverityError, text.GetString());
        m_success = false;
        return false;
    }
    // Taken out of the vector before anything runs: an end handler such as OnRepeatEnd, or a
    // resumed replay, pushes and pops records of its own.
    COpenElement open = std::move(m_openElements.back());
    m_openElements.pop_back();
    bool result = true;
    switch (open.kind)
    {
    case EOpenKind::kRefused:
        break;
    case EOpenKind::kRecordedRepeat:
        m_repeatRecorder.EndElement(name);
        break;
    case EOpenKind::kRecordedTemplate:
        m_templateRecorder.EndElement(name);
        break;
    case EOpenKind::kRecordedContent:
        // The recorder may be gone already, taken by StopContentRecording; this end then has
        // nowhere to go.
        if (m_contentRecorder)
        {
            --m_contentRecorderDepth;
            m_contentRecorder->EndElement(name);
        }
        break;
    case EOpenKind::kInDefine:
    case EOpenKind::kInUndefine:
        --m_depth;
        PopLocalVariables();
        break;
    case EOpenKind::kTemplateInstance:
        if (open.paused != nullptr)
        {
            // Replays what follows the inner-content point; the ends it sends match the records
            // that DispatchStart left below this one.
            open.paused->Continue();
            delete open.paused;
        }
        if (m_instanceStack.size() > open.instanceBase)
            m_instanceStack.resize(open.instanceBase);
        break;
    case EOpenKind::kHandled:
    {
        const char* handledAs = open.handledAs.IsEmpty() ? name : open.handledAs.GetString();
        // Runs before the depth is lowered, so a REPEAT replays its body while the variables local
        // to it still exist.
        if (CElementEndHandler* handler = m_endHandlers.Find(handledAs))
            result = handler->Execute();
        --m_depth;
        PopLocalVariables();
        break;
    }
    }
    m_success = m_success && result;
    return result;
}

void CSkinParser::UnwindOpenElements(std::size_t base)
{
    while (m_openElements.size() > base)
    {
        COpenElement open = std::move(m_openElements.back());
        m_openElements.pop_back();
        if (open.kind == EOpenKind::kTemplateInstance)
        {
            delete open.paused;
            if (m_instanceStack.size() > open.instanceBase)
                m_instanceStack.resize(open.instanceBase);
        }
        // The owner of a recording takes it back at its element's end, and with it whatever it
        // handed to the recording: that end is delivered even when the file was cut short.
        if (open.startedRecording && m_contentRecorder && m_parseLevel > 0)
            if (CElementEndHandler* handler = m_endHandlers.Find(open.handledAs.GetString()))
                m_success = handler->Execute() && m_success;
    }
}

void CSkinParser::PopLocalVariables()
{
    // A variable declared inside an element at depth 1 has level 1. The end of its LOCAL_VARIABLE
    // brings the depth from 2 back to 1 and keeps it; the end of the parent brings the depth to 0
    // and removes it.
    while (!m_localVariables.empty() && m_localVariables.back().level > m_depth)
    {
        m_variables.RemoveValue(m_localVariables.back().name.GetString());
        m_localVariables.pop_back();
    }
}

// ---------------------------------------------------------------------------------------------
// Content recording and texts

void CSkinParser::StartContentRecording(void* value)
{
    // One recording at a time: a second call changes nothing, and its value is not kept.
    if (m_contentRecorder)
        return;
    m_contentRecorder = std::make_unique<CTemplateParser>("", "", nullptr);
    Containers::CNamedAttributes id;
    id.SetValue("id", kRecordedContentId);
    m_contentRecorder->BeginTemplate(id);
    m_contentRecorderValue = value;
    m_contentRecorderDepth = 0;
}

IParsedTemplate* CSkinParser::StopContentRecording(void** value)
{
    if (value != nullptr)
        *value = nullptr;
    if (!m_contentRecorder)
        return nullptr;
    m_contentRecorder->EndTemplate();
    // Taken out of the recorder's map, so that it survives the reset below; the caller owns it
    // from here on.
    IParsedTemplate* recorded = m_contentRecorder->GetTemplates().Remove(kRecordedContentId);
    m_contentRecorder.reset();
    if (value != nullptr)
        *value = m_contentRecorderValue;
    m_contentRecorderValue = nullptr;
    m_contentRecorderDepth = 0;
    return recorded;
}

void CSkinParser::ExpandText(const char* text, char** out)
{
    if (out == nullptr)
        return;
    std::string expanded(text != nullptr ? text : "");
    std::size_t first = 0;
    // Searches from the top for the marker of the innermost template instance; first becomes the
    // entry after it, or stays 0 without one. From there up lie that instance and the REPEAT
    // rounds running within it, applied from the outermost inwards, with the variables last.
    for (std::size_t i = m_instanceStack.size(); i > 0; --i)
    {
        if (m_instanceStack[i - 1] == nullptr)
        {
            first = i;
            break;
        }
    }
    // What the replacements write is charged like attribute text; a text that goes beyond the
    // budget is handed over empty.
    std::string rewritten;
    const auto replace = [&](const Containers::IConstNamedAttributes& dictionary) {
        // What is left can be negative when a limit was set below the present use, hence the clamp
        // to zero in the call below.
        const std::int64_t left = m_refused ? 0 : m_account.GetLeft(CDocumentBudget::kAttributeBytes);
        switch (ReplaceReferences(dictionary, expanded.c_str(), rewritten, static_cast<std::size_t>(std::max<std::int64_t>(left, 0))))
        {
        case EReplaced::kNone:
            return true;
        case EReplaced::kReplaced:
            expanded.swap(rewritten);
            return Charge(CDocumentBudget::kAttributeBytes, static_cast<std::int64_t>(expanded.size()));
        case EReplaced::kTooLong:
            break;
        }
        // One more than what is left cannot fit: with 100 left, 101 are refused. This makes the
        // shortage count as a refusal, which ends the document and logs the reason.
        Charge(CDocumentBudget::kAttributeBytes, left + 1);
        return false;
    };
    bool ok = true;
    for (std::size_t i = first; i < m_instanceStack.size() && ok; ++i)
    {
        // An instance that tells its parameters is served here, where the written text is charged.
        // One that does not expands the text itself, and the copy it returns is freed with
        // delete[].
        if (const Containers::IConstNamedAttributes* parameters = m_instanceStack[i]->GetParameters())
            ok = replace(*parameters);
        else
        {
            char* other = nullptr;
            m_instanceStack[i]->ExpandText(expanded.c_str(), &other);
            if (other != nullptr)
                expanded = other;
            delete[] other;
        }
    }
    ok = ok && replace(m_variables);
    if (!ok)
        expanded.clear();
    Core::CCharString result(expanded.c_str());
    *out = result.Duplicate();
}

// ---------------------------------------------------------------------------------------------
// Directives

char* CSkinParser::MakePath(const Containers::IConstNamedAttributes& attributes, const char* name) const
{
    // Made with the skin's root folder and not that of the file being read, inside an include as
    // well. The caller owns the text.
    return Containers::GetPathAttribute(attributes, name, m_rootFolder.GetString());
}

namespace
{

void ResolveFolders(const std::vector<std::string>& folders, std::vector<std::string>& resolvedFolders)
{
    // Folders that do not resolve at the time of the call are left out; one created later has to
    // be set again.
    resolvedFolders.clear();
    for (const std::string& folder : folders)
    {
        std::string resolved = CSkinFileRule::ResolveFolder(folder);
        if (!resolved.empty())
            resolvedFolders.push_back(std::move(resolved));
    }
}

} // namespace

void CSkinParser::SetSkinFolders(const std::vector<std::string>& folders)
{
    ResolveFolders(folders, m_skinFolders);
}

void CSkinParser::SetUserDataFolders(const std::vector<std::string>& folders)
{
    ResolveFolders(folders, m_userDataFolders);
}

void CSkinParser::SetChosenFiles(std::shared_ptr<CChosenFiles> files)
{
    if (files)
        m_chosenFiles = std::move(files);
}

void CSkinParser::SetDocumentBudget(std::shared_ptr<CDocumentBudget> budget)
{
    if (!budget)
    {
        budget = std::make_shared<CDocumentBudget>();
        // The reader's own limits apply only to a budget it makes itself; a shared one keeps the
        // limits it came with.
        for (int kind = 0; kind < CDocumentBudget::kKindCount; ++kind)
            budget->SetLimit(static_cast<CDocumentBudget::EKind>(kind), m_budgetLimits[kind]);
    }
    m_account.Open(std::move(budget));
    // The account starts over without a refusal, so the flag that NoticeRefusal set has to go with
    // it.
    m_refused = false;
}

void CSkinParser::SetBudgetLimit(CDocumentBudget::EKind kind, std::int64_t limit)
{
    // Takes effect with the next budget the reader makes, not on the one in use. A kind out of
    // range is passed over.
    if (kind >= 0 && kind < CDocumentBudget::kKindCount)
        m_budgetLimits[kind] = limit;
}

bool CSkinParser::OnInclude(const Containers::IConstNamedAttributes& attributes)
{
    Core::CCharString path;
    path.Adopt(MakePath(attributes, "file"));
    // The place is judged first, so a file outside the folders is refused before anything is said
    // about whether it exists.
    return MayUseFile(path.GetString(), "include") && ParseIncludedFile(path.GetString());
}

bool CSkinParser::OnIncludeOnce(const Containers::IConstNamedAttributes& attributes)
{
    Core::CCharString path;
    path.Adopt(MakePath(attributes, "file"));
    // Entered before the file is read, so a file included this way that names itself again in
    // INCLUDE_ONCE is passed over and not reported as including itself. The path is compared as
    // MakePath gives it and stays in the set even when reading fails.
    if (!m_includedOnce.insert(path).second)
        return true;
    return MayUseFile(path.GetString(), "include") && ParseIncludedFile(path.GetString());
}

bool CSkinParser::OnDefineStart(const Containers::IConstNamedAttributes&)
{
    // Only switches DispatchStart over. The DEFINE element itself has a kHandled record, so its
    // end still reaches OnDefineEnd, while the elements between do not reach a handler.
    m_inDefine = true;
    return true;
}

bool CSkinParser::OnDefineEnd()
{
    m_inDefine = false;
    return true;
}

bool CSkinParser::OnUndefineStart(const Containers::IConstNamedAttributes&)
{
    m_inUndefine = true;
    return true;
}

bool CSkinParser::OnUndefineEnd()
{
    m_inUndefine = false;
    return true;
}

bool CSkinParser::OnTemplateStart(const Containers::IConstNamedAttributes& attributes)
{
    // Set whatever BeginTemplate answers: the body must go to the recorder, and not to the
    // handlers, even when the template was not accepted.
    m_inTemplate = true;
    return m_templateRecorder.BeginTemplate(attributes);
}

bool CSkinParser::OnTemplateEnd()
{
    m_inTemplate = false;
    return m_templateRecorder.EndTemplate();
}

bool CSkinParser::OnVariable(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
    {
        Log(Core::kSeverityError, "mandatory id for VARIABLE attribute empty or missing");
        return false;
    }
    // A variable in use is replaced in any case; override="true" only silences the warning.
    if (m_variables.GetValue(id) != nullptr && !Containers::AttributeEquals(attributes, "override", "true"))
    {
        Core::CCharString text(id);
        text.Append(" variable already in use. New definition will overwrite previous one.");
        Log(Core::kSeverityWarning, text.GetString());
    }
    // A formula wins over the value attribute, which is not read when both are given.
    const char* formula = attributes.GetValue("formula");
    if (formula == nullptr)
    {
        SetVariable(id, attributes.GetValue("value"));
        return true;
    }
    std::unique_ptr<Math::IConstant> constant(Math::BuildConstant(formula));
    if (!constant)
    {
        Core::CCharString text(id);
        text.Append(":'");
        text.Append(formula);
        text.Append("' is an invalid formula.");
        Log(Core::kSeverityError, text.GetString());
        return false;
    }
    const double value = constant->GetValue();
    // A whole result within the int range is written as an integer, so 3.0 gives "3"; others, such
    // as 2.5, go through DoubleToString.
    Core::CCharString text;
    if (std::isnan(value))
        text = "-2147483648"; // what earlier skins were given for "not a number"; kept as their text
    else if (value >= static_cast<double>(INT_MIN) && value <= static_cast<double>(INT_MAX) && value == std::trunc(value))
        AppendInt64(text, static_cast<std::int64_t>(value));
    else
        DoubleToString(value, text);
    SetVariable(id, text.GetString());
    return true;
}

bool CSkinParser::OnLocalVariable(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    const bool existed = id != nullptr && m_variables.GetValue(id) != nullptr;
    const bool result = OnVariable(attributes);
    // The handler runs one level inside the parent, so m_depth - 1 is the parent's own level and
    // the variable lasts until the parent ends. A name that existed before is not entered, so the
    // outer variable is not removed with this scope.
    if (!existed && id != nullptr && *id != '\0')
        m_localVariables.push_back(CLocalVariable{m_depth - 1, Core::CCharString(id)});
    return result;
}

bool CSkinParser::ReadIntegerAttribute(const Containers::IConstNamedAttributes& attributes, const char* name, int& value)
{
    const char* text = attributes.GetValue(name);
    if (text == nullptr)
        text = "";
    std::int32_t parsed = 0;
    // Counts as a plain integer only when the whole text was consumed; anything else goes to the
    // formula compiler.
    if (Core::ParseInteger(text, parsed, 10) == static_cast<int>(std::strlen(text)))
    {
        value = parsed;
        return true;
    }
    std::unique_ptr<Math::IConstant> constant(Math::BuildConstant(text));
    if (constant)
    {
        // Truncation toward zero is defined only inside the integer range.
        const double number = constant->GetValue();
        // The bounds are open and lie one beyond the range, so that whatever truncates into it is
        // accepted: 2147483647.9 gives 2147483647, while 2147483648 is refused.
        if (!std::isnan(number) && number > static_cast<double>(INT_MIN) - 1.0 && number < static_cast<double>(INT_MAX) + 1.0)
        {
            value = static_cast<int>(number);
            return true;
        }
    }
    Core::CCharString message("Line ");
    AppendInt64(message, GetCurrentLine());
    message.Append(":'");
    message.Append(text);
    message.Append("' is an invalid formula.");
    Log(Core::kSeverityError, message.GetString());
    return false;
}

void CSkinParser::ResetRepeatState()
{
    m_repeatCount = 0;
    m_repeatStart = 0;
    m_repeatIndexList.Clear(true);
    m_repeatIndexName.Clear(true);
    m_repeatRecording = false;
}

bool CSkinParser::OnRepeatStart(const Containers::IConstNamedAttributes& attributes)
{
    bool result = true;
    int count = 0;
    if (!ReadIntegerAttribute(attributes, "count", count))
    {
        count = 0;
        result = false;
    }
    int start = 0;
    if (!ReadIntegerAttribute(attributes, "start", start))
    {
        start = 0;
        result = false;
    }
    const char* list = attributes.GetValue("index_list");
    m_repeatIndexList = list;
    if (list != nullptr && attributes.GetValue("count") != nullptr)
        Log(Core::kSeverityWarning, "REPEAT: index_list attribute overrides count attribute");
    if (list == nullptr && count > kMaxRepeatCount)
    {
        Core::CCharString text("REPEAT: a count of ");
        AppendInt64(text, count);
        text.Append(" is more than the limit of ");
        AppendInt64(text, kMaxRepeatCount);
        Log(Core::kSeverityError, text.GetString());
        count = 0;
        result = false;
    }
    m_repeatCount = count < 0 ? 0 : count;
    m_repeatStart = start;
    // Recording starts even after an error. Without it the body's elements would be dispatched as
    // ordinary ones; this way they are collected and, with a count of 0 and no index_list,
    // dropped.
    m_repeatRecording = true;
    Containers::CNamedAttributes id;
    id.SetValue("id", kRepeatTemplateId);
    m_repeatRecorder.BeginTemplate(id);
    const char* indexName = attributes.GetValue("index_name");
    m_repeatIndexName = indexName != nullptr ? indexName : "index";
    return result;
}

bool CSkinParser::OnRepeatEnd()
{
    if (!m_repeatRecording)
        return true;
    m_repeatRecorder.EndTemplate();
    m_repeatRecording = false;
    std::unique_ptr<IParsedTemplate> body(m_repeatRecorder.GetTemplates().Remove(kRepeatTemplateId));
    // Copied out and cleared before the replay: a REPEAT nested in the body is dispatched during
    // it and writes the same members.
    const std::int64_t count = m_repeatCount;
    const std::int64_t start = m_repeatStart;
    const Core::CCharString list = m_repeatIndexList;
    const Core::CCharString indexName = m_repeatIndexName;
    m_repeatRecorder.Clear();
    ResetRepeatState();
    if (!body)
        return true;

    const auto iterate = [&](const char* value) {
        // Each round gets a level of its own, so a LOCAL_VARIABLE at the top of the body ends with
        // the round and the next one declares it afresh.
        ++m_depth;
        Containers::CNamedAttributes parameters;
        parameters.SetValue(indexName.GetString(), value);
        std::unique_ptr<IParsedTemplateInstance> instance(body->CreateInstance(parameters, this));
        const std::size_t base = m_instanceStack.size();
        // No null marker is put below it, unlike for a template: texts in the body still see the
        // parameters of the template around the REPEAT.
        m_instanceStack.push_back(instance.get());
        instance->Continue();
        if (m_instanceStack.size() > base)
            m_instanceStack.resize(base);
        // Deleted before the next round and, after the last, before the body, since a template
        // must outlive its instances. The stack held only a borrowed pointer, taken off just
        // above.
        instance.reset();
        --m_depth;
        PopLocalVariables();
    };

    if (!list.IsEmpty())
    {
        Core::CCharStringTokenizer tokens(&list, ';');
        for (tokens.GoToFirst(); !tokens.IsEnd() && !m_refused; tokens.GoToNext())
        {
            const Core::CCharString value = tokens.GetValue();
            iterate(value.GetString());
        }
    }
    else
    {
        Core::CCharString value;
        for (std::int64_t i = 0; i < count && !m_refused; ++i)
        {
            value.Clear(false);
            // With a start of 5 and a count of 3 the values are 5, 6 and 7. The sum is 64 bits
            // wide, so a start near the top of the int range does not overflow.
            AppendInt64(value, start + i);
            iterate(value.GetString());
        }
    }
    return true;
}

} // namespace Velto::AppEngine
