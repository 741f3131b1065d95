#pragma once

namespace Velto::Graphics
{

// How text sits in a box. The draw surface reads the single-line flag and the two alignments.
class CTextFormat
{
public:
    enum : int
    {
        kSingleLine = 1,
        // Without a single line: also wrap between words at the box's width.
        kWordBreak = 2
    };
    enum EVertical : int
    {
        kTop = 0,
        kMiddle = 1,
        kBottom = 2
    };
    enum EHorizontal : int
    {
        kLeft = 0,
        kCentre = 1,
        kRight = 2
    };

    CTextFormat() = default;
    CTextFormat(int flags, int vertical, int horizontal) : m_flags(flags), m_vertical(vertical), m_horizontal(horizontal) {}

    int m_flags = kSingleLine;
    int m_vertical = kTop;
    int m_horizontal = kLeft;
};

} // namespace Velto::Graphics
