// The attributes shared by control elements: images with their masks and state images, the
// configuration of a parameter viewer (positions, response curve, zoom, direction), the fine
// ratio of a parameter control, and the control and viewer values they publish.

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinModelPropertySink.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/File.h"
#include "core/NamedAttributes.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicResourcesManager.h"
#include "graphics/Image.h"
#include "graphics/ImageFiles.h"
#include "graphics/toolkit/ResourcesManager.h"
#include "gui/widgets/ImageParamKnob.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/PushableImageWidgetGraphics.h"

#include <cstring>
#include <string>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

CSkinUIElementsHandler::CLoadedImage::CLoadedImage() = default;
CSkinUIElementsHandler::CLoadedImage::~CLoadedImage() = default;
CSkinUIElementsHandler::CLoadedImage::CLoadedImage(CLoadedImage&&) noexcept = default;
CSkinUIElementsHandler::CLoadedImage&
CSkinUIElementsHandler::CLoadedImage::operator=(CLoadedImage&&) noexcept = default;

namespace
{

std::string PrefixedAttribute(const char* prefix, const char* name)
{
    return std::string(prefix != nullptr ? prefix : "") + name;
}

// A text from the parser (new[]) that frees itself.
struct COwnedText
{
    explicit COwnedText(char* text) : value(text) {}
    ~COwnedText() { delete[] value; }
    COwnedText(const COwnedText&) = delete;
    COwnedText& operator=(const COwnedText&) = delete;
    char* value;
};

CNamePartList MakeParts(std::initializer_list<const char*> parts)
{
    CNamePartList list;
    list.SetSize(static_cast<int>(parts.size()), false);
    int i = 0;
    for (const char* part : parts)
        list[i++] = part;
    return list;
}

// The control's published position: its gestures reach the control, so a link or a script that
// moves the value makes one undo step like a mouse drag.
class CPublishedControlValue final : public CPublishedParam
{
public:
    CPublishedControlValue(const DataModel::SPropertyDescription& row, const char* name,
                           DataModel::Controls::CParamControl& control)
        : CPublishedParam(
              row, name, [&control] { return control.GetPosition(); },
              [&control](double p) { control.SetPosition(p); }, &control.GetPositionChangedEvent()),
          m_control(&control)
    {
    }
    void StartCapture() override
    {
        CPublishedParam::StartCapture();
        if (m_control != nullptr)
            m_control->StartCapture();
    }
    void StopCapture() override
    {
        CPublishedParam::StopCapture();
        if (m_control != nullptr)
            m_control->StopCapture();
    }
    void Disconnect() override
    {
        CPublishedParam::Disconnect();
        m_control = nullptr;
    }

private:
    DataModel::Controls::CParamControl* m_control;
};

// Pictures the skin names, read by the skin's own rule and budget: a file is read only where the
// skin may read (CSkinParser::ReadSkinFile, which charges its bytes), and its pixels are charged
// before they are decoded. A refusal is reported by the reader and not remembered by the cache;
// a missing file and a damaged one are remembered, once the load report has said which picture it
// is and why it cannot be used.
class CSkinImageReader final : public Graphics::IImageFileReader
{
public:
    CSkinImageReader(Graphics::CGraphicResourcesManager& resources, CSkinParser& parser,
                     Core::IMessageLog* log)
        : m_resources(resources), m_parser(parser), m_log(log), m_previous(resources.SetImageFileReader(this))
    {
    }
    ~CSkinImageReader() { m_resources.SetImageFileReader(m_previous); }
    CSkinImageReader(const CSkinImageReader&) = delete;
    CSkinImageReader& operator=(const CSkinImageReader&) = delete;

    Graphics::ISharedImage* ReadImage(const char* path, bool* hasAlpha, bool& remember) override
    {
        remember = true;
        if (!System::FileExists(path))
        {
            // A misspelt name would otherwise leave an empty place with nothing said.
            if (m_log != nullptr)
                m_log->Log(Core::kSeverityWarning, (std::string(path) + ": the picture does not exist").c_str(), 0);
            return nullptr;
        }
        std::string bytes;
        if (!m_parser.ReadSkinFile(path, bytes))
        {
            remember = false;
            return nullptr;
        }
        bool charged = true;
        const auto accept = [this, &charged](int width, int height) {
            charged = m_parser.Charge(CDocumentBudget::kPixels, std::int64_t{width} * height);
            return charged;
        };
        std::string reason;
        CGImageRef native = Graphics::LoadNativeImageFromBytes(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), hasAlpha, accept, &reason);
        remember = charged;
        // A refused charge was reported by the reader already.
        if (native == nullptr && charged && m_log != nullptr)
            m_log->Log(
                Core::kSeverityError,
                (std::string(path) + ": the picture cannot be used: " + (reason.empty() ? "damaged" : reason))
                    .c_str(),
                0);
        return native != nullptr ? new Graphics::CSharedImage(native) : nullptr;
    }

private:
    Graphics::CGraphicResourcesManager& m_resources;
    CSkinParser& m_parser;
    Core::IMessageLog* m_log;
    Graphics::IImageFileReader* m_previous;
};

} // namespace

CSkinUIElementsHandler::CLoadedImage
CSkinUIElementsHandler::LoadImageWithMasks(const IConstNamedAttributes& attributes,
                                           std::initializer_list<const char*> parts)
{
    CLoadedImage loaded;
    const bool ignoreAll = AttributeEquals(attributes, "ignore_mask_files", "true");
    const bool ignoreMask = ignoreAll || AttributeEquals(attributes, "ignore_mask_file", "true");
    const bool ignoreMouseMask = ignoreAll || AttributeEquals(attributes, "ignore_mouse_mask_file", "true");

    const CNamePartList names = MakeParts(parts);
    COwnedText path(m_parser->FindFileAttribute(attributes, names));
    // Even a picture already in the cache is shown only where the skin may read it.
    if (path.value == nullptr || !m_parser->MayUseFile(path.value))
        return loaded;
    COwnedText maskPath(
        ignoreMask ? nullptr
                   : m_parser->FindFileAttributeWithSuffixes(attributes, names, MakeParts({"_mask"})));
    if (maskPath.value != nullptr && !m_parser->MayUseFile(maskPath.value))
        return loaded;
    Graphics::CGraphicResourcesManager& resources =
        (m_resources != nullptr ? *m_resources : GUI::CResourcesManager::GetInstance()).graphicResources;
    const CSkinImageReader reader(resources, *m_parser, GetMessageLog());
    loaded.image.reset(resources.GetCombinedImage(path.value, maskPath.value, &loaded.alpha));
    if (!loaded.image)
        return loaded;
    COwnedText mouseMaskPath(ignoreMouseMask ? nullptr
                                             : m_parser->FindFileAttributeWithSuffixes(
                                                   attributes, names, MakeParts({"_mouse", "_mask"})));
    if (mouseMaskPath.value != nullptr && !m_parser->MayUseFile(mouseMaskPath.value))
        return loaded;
    if (!loaded.alpha || mouseMaskPath.value != nullptr)
    {
        if (mouseMaskPath.value != nullptr)
            loaded.mouseMask.reset(resources.GetMaskBitmap(mouseMaskPath.value));
    }
    else
    {
        // Without a mouse-mask file an image with alpha is hit where it is not transparent; an
        // image combined with a mask file takes its alpha from that file.
        loaded.mouseMask.reset(maskPath.value != nullptr ? resources.GetMaskBitmap(maskPath.value)
                                                         : resources.GetAlphaMask(path.value));
    }
    return loaded;
}

namespace
{

template <class Graphics>
void LoadStates(CSkinUIElementsHandler& handler, Graphics& graphics, const IConstNamedAttributes& attributes)
{
    namespace Pushable = DataModel::GUIWidgets::PushableWidget;
    struct
    {
        const char* suffix;
        int state;
    } const kStates[] = {
        {nullptr, Pushable::kNormal},   {"_disabled", Pushable::kDisabled}, {"_hover", Pushable::kHovered},
        {"_focus", Pushable::kFocused}, {"_pushed", Pushable::kPushed},
    };
    for (const auto& entry : kStates)
    {
        CSkinUIElementsHandler::CLoadedImage loaded =
            entry.suffix == nullptr ? handler.LoadImageWithMasks(attributes, {"image"})
                                    : handler.LoadImageWithMasks(attributes, {"image", entry.suffix});
        if (!loaded.image)
            continue;
        if (loaded.alpha)
            graphics.SetAlphaImage(entry.state, *loaded.image, loaded.mouseMask.get(), 255);
        else
            graphics.SetImage(entry.state, *loaded.image, loaded.mouseMask.get());
    }
}

} // namespace

void CSkinUIElementsHandler::LoadStateImages(DataModel::GUIWidgets::CPushableImageWidgetGraphics& graphics,
                                             const IConstNamedAttributes& attributes)
{
    LoadStates(*this, graphics, attributes);
    graphics.FitSize();
}

void CSkinUIElementsHandler::LoadStateImages(DataModel::GUIWidgets::CParamKnobGraphics& graphics,
                                             const IConstNamedAttributes& attributes)
{
    LoadStates(*this, graphics, attributes);
}

bool CSkinUIElementsHandler::ConfigureParamControl(DataModel::Controls::CParamControl& control,
                                                   const IConstNamedAttributes& attributes,
                                                   const char* prefix)
{
    const bool read = ReadParamViewerConfig(control, attributes, prefix);
    control.SetFineRatio(GetIntAttribute(attributes, PrefixedAttribute(prefix, "fine_ratio").c_str(), 10));
    const bool published = PublishControlValue(control, attributes, prefix);
    m_skinUI->AddCapture(control);
    return read && published;
}

bool CSkinUIElementsHandler::PublishControlValue(DataModel::Controls::CParamControl& control,
                                                 const IConstNamedAttributes& attributes, const char* prefix)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    const std::string name = std::string(id) + "." + PrefixedAttribute(prefix, "value");
    ISkinModel& model = GetSkinModel();
    CSkinModelExposure& references = model.GetReferencedIds();
    if (!references.Contains(name.c_str()))
        return true;
    // The position is continuous: as an integer a knob bound to it would snap to 0 or 1.
    std::string storage;
    const DataModel::SPropertyDescription row =
        DataModel::WidgetDetail::Prefixed(DataModel::WidgetRows::kControlValue, prefix, storage);
    return model.AddWrappedParam(name.c_str(), new CPublishedControlValue(row, name.c_str(), control),
                                 &references, Core::kOwned);
}

bool CSkinUIElementsHandler::ConfigureParamViewer(DataModel::Controls::CBaseParamViewer& viewer,
                                                  const IConstNamedAttributes& attributes)
{
    bool result = ReadParamViewerConfig(viewer, attributes, "");
    // The table's wrapper also carries the viewer's gestures (its mirror of the parameter's), so a
    // link from a meter's value sees when someone is moving what the meter shows.
    CSkinModelPropertySink sink(GetSkinModel());
    DataModel::PublishParamViewerValue(sink, attributes.GetValue("id"), viewer);
    return result && sink.AllAccepted();
}

} // namespace Velto::AppEngine
