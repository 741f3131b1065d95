#pragma once

// The text look and sizing shared by the elements that draw a text through a text drawer (TEXT,
// PARAM_TEXT, TEXT_FIELD, PARAM_TEXT_CONTROL).

#include "core/Geometry.h"

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::Graphics
{
class CTextDrawer;
}

namespace Velto::AppEngine
{

class CSkinUIElementsHandler;

// The inherited font and text colour on a transparent background, "fit_text", the alignments and
// the line settings ("multiline", "word_break").
void ApplyTextAttributes(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                         const Containers::IConstNamedAttributes& attributes);
// The widget's size: a given "width" or "height" is kept, a missing one follows the measured text
// (and the drawer keeps fitting that axis); without a width the text is not word-broken.
Core::C2DSize SizeText(Graphics::CTextDrawer& drawer, const Containers::IConstNamedAttributes& attributes);

} // namespace Velto::AppEngine
