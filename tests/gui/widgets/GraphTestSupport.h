/*
 * Notes the arguments of a draw call and then passes the call on to the real surface class, which
 * paints into a canvas owned here. Translation is mirrored in a private offset with its own save
 * stack, because records are stamped with it and with the current pen. The draw overrides share a
 * depth counter that tells a caller's draw from one the base class makes on itself while serving
 * that draw. Tests then filter the records by kind, reduce their points to integer lists, or read
 * pixels back from the canvas.
 */
#pragma once

// A drawing surface for the graph tests that both draws (into a canvas bitmap, for pictures) and
// records what it was asked to draw, in order: lines, polylines, points, stretched bitmaps and
// text, each with the pen colour of the moment and the surface's translation.

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/TestPictures.h"
#include "platform/coregraphics/CoreGraphics.h"

#include <memory>
#include <string>
#include <vector>

namespace GraphTest
{

using Velto::Core::C2DFloatPoint;
using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Graphics::CColor;

struct CRecord
{
    enum EKind
    {
        kLine,
        kPolyline,
        kPoints,
        kBitmap,
        kText
    };
    EKind kind;
    std::vector<C2DFloatPoint> points; // integer draws are recorded as whole floats
    CColor color;
    C2DRectangle source;      // bitmaps
    C2DRectangle destination; // bitmaps and text boxes
    std::string text;
    // Points and rectangles are kept as the caller passed them, so add this offset to place them
    // on the canvas.
    C2DPoint translation;
};

class CRecordingSurface : public Velto::Graphics::CDrawSurface
{
public:
    // Makes the canvas first and hands it to the private constructor, since the base class needs
    // the canvas's context before any member here exists.
    explicit CRecordingSurface(int width, int height)
        : CRecordingSurface(GraphicsTest::MakeCanvas(width, height))
    {
    }

    void Translate(const Velto::Core::C2DVector& offset) override
    {
        // Successive translations add up: (10, 0) then (5, 3) moves the offset by (15, 3).
        offset_ = C2DPoint(offset_.GetX() + offset.GetX(), offset_.GetY() + offset.GetY());
        CDrawSurface::Translate(offset);
    }
    void SaveState() override
    {
        saved_.push_back(offset_);
        CDrawSurface::SaveState();
    }
    void RestoreState() override
    {
        // A restore without a matching save leaves the offset as it is, because back() on an empty
        // vector is undefined.
        if (!saved_.empty())
        {
            offset_ = saved_.back();
            saved_.pop_back();
        }
        CDrawSurface::RestoreState();
    }
    void SetColor(const CColor& color) override
    {
        pen = color;
        CDrawSurface::SetColor(color);
    }
    void DrawLine(const C2DPoint& from, const C2DPoint& to) override
    {
        // Recording has to come before the guard, which raises depth_ and would make Add drop this
        // very call.
        Add(CRecord::kLine, {Float(from), Float(to)});
        // Holds until the base call has returned, so draws that come back through these virtual
        // methods are painted but not recorded.
        CNested nested(depth_);
        CDrawSurface::DrawLine(from, to);
    }
    void DrawLine(const C2DFloatPoint& from, const C2DFloatPoint& to) override
    {
        Add(CRecord::kLine, {from, to});
        CNested nested(depth_);
        CDrawSurface::DrawLine(from, to);
    }
    void DrawPolyline(const C2DPoint* points, int count) override
    {
        Add(CRecord::kPolyline, Floats(points, count));
        CNested nested(depth_);
        CDrawSurface::DrawPolyline(points, count);
    }
    void DrawPolyline(const C2DFloatPoint* points, int count) override
    {
        // Copies the array, so the record stays valid after the call; a count of 0 gives a record
        // without points.
        Add(CRecord::kPolyline, std::vector<C2DFloatPoint>(points, points + count));
        CNested nested(depth_);
        CDrawSurface::DrawPolyline(points, count);
    }
    void DrawPoints(const C2DPoint* points, int count) override
    {
        Add(CRecord::kPoints, Floats(points, count));
        CNested nested(depth_);
        CDrawSurface::DrawPoints(points, count);
    }
    void DrawPoints(const C2DFloatPoint* points, int count) override
    {
        Add(CRecord::kPoints, std::vector<C2DFloatPoint>(points, points + count));
        CNested nested(depth_);
        CDrawSurface::DrawPoints(points, count);
    }
    void DrawBitmap(const Velto::Graphics::IBitmap& bitmap, const C2DRectangle& source,
                    const C2DRectangle& destination) override
    {
        CRecord record = Make(CRecord::kBitmap, {});
        record.source = source;
        record.destination = destination;
        // Make only builds the record, so the depth test that Add does for point draws is repeated
        // here.
        if (depth_ == 0)
            records.push_back(record);
        CNested nested(depth_);
        CDrawSurface::DrawBitmap(bitmap, source, destination);
    }
    void DrawText(const char* text, const C2DRectangle& box, const Velto::Graphics::CTextFormat& format) override
    {
        CRecord record = Make(CRecord::kText, {});
        // The text must not be null, since a std::string cannot be assigned from a null pointer.
        record.text = text;
        record.destination = box;
        if (depth_ == 0)
            records.push_back(record);
        CNested nested(depth_);
        CDrawSurface::DrawText(text, box, format);
    }

    // Returns copies in drawing order, or an empty vector when nothing of that kind was drawn.
    std::vector<CRecord> Of(CRecord::EKind kind) const
    {
        std::vector<CRecord> found;
        for (const CRecord& record : records)
            if (record.kind == kind)
                found.push_back(record);
        return found;
    }
    // Masks off the top eight bits, so a pixel of 0xFF4080C0 compares as 0x4080C0.
    std::uint32_t Pixel(int x, int y) const { return GraphicsTest::PixelAt(*canvas, x, y) & 0xFFFFFFu; }
    TessellarTest::CPixels Picture() const { return GraphicsTest::Snapshot(*canvas); }

    std::vector<CRecord> records;
    CColor pen;
    std::unique_ptr<Velto::Graphics::CDIBBitmap> canvas;

private:
    // The base is initialised before canvas, so bitmap still owns the context when it is read. On
    // destruction canvas goes first, and the added reference keeps the context alive past that.
    explicit CRecordingSurface(std::unique_ptr<Velto::Graphics::CDIBBitmap> bitmap)
        : CDrawSurface(CGContextRetain(bitmap->GetNativeContext())), canvas(std::move(bitmap))
    {
    }
    static C2DFloatPoint Float(const C2DPoint& p) { return C2DFloatPoint(float(p.GetX()), float(p.GetY())); }
    static std::vector<C2DFloatPoint> Floats(const C2DPoint* points, int count)
    {
        std::vector<C2DFloatPoint> result;
        for (int i = 0; i < count; ++i)
            result.push_back(Float(points[i]));
        return result;
    }
    CRecord Make(CRecord::EKind kind, std::vector<C2DFloatPoint> points)
    {
        // The values follow the field order of CRecord, so moving a field there means changing
        // this line too.
        CRecord record{kind, std::move(points), pen, {}, {}, {}, offset_};
        return record;
    }
    // The surface's own compound draws (a polyline as lines) are not recorded twice.
    void Add(CRecord::EKind kind, std::vector<C2DFloatPoint> points)
    {
        if (depth_ == 0)
            records.push_back(Make(kind, std::move(points)));
    }
    // Counts by scope, so depth_ drops back even when the base call leaves by an exception.
    struct CNested
    {
        explicit CNested(int& depth) : m_depth(depth) { ++m_depth; }
        ~CNested() { --m_depth; }
        int& m_depth;
    };
    C2DPoint offset_;
    std::vector<C2DPoint> saved_;
    int depth_ = 0;
};

// The x (or y) of each point of a record, as integers.
inline std::vector<int> Xs(const CRecord& record)
{
    std::vector<int> xs;
    // The cast cuts toward zero, so 2.9 gives 2 and -0.5 gives 0. The record's translation is not
    // added.
    for (const auto& p : record.points)
        xs.push_back(static_cast<int>(p.GetX()));
    return xs;
}

// Keeps the order of the points, so entry i pairs with entry i of Xs.
inline std::vector<int> Ys(const CRecord& record)
{
    std::vector<int> ys;
    for (const auto& p : record.points)
        ys.push_back(static_cast<int>(p.GetY()));
    return ys;
}

} // namespace GraphTest
