#pragma once

// How a widget shows a parameter: the mapping between a value of the parameter and a normalised
// position (0 at the start of the widget's travel, 1 at its end) and back. Value to position runs
// through, in this order: normalisation against the parameter's range (linear, logarithmic or the
// description's own position mapper), a response curve, reversal, quantisation to a number of
// positions, and a zoom window; position to value runs the same steps backwards and then conforms
// the value to the parameter's type (booleans snap to an end, integers round half away from zero).
//
// The configuration borrows one parameter description and follows it: when the description
// changes, range and positions count are re-read. The description must outlive the configuration
// or be replaced with SetParamInfo first.
//
// Conversions to integers never see NaN or values beyond the int range: a NaN value or position
// stands for the description's default, and other values are clamped first.
//
// Threads: GUI thread only; no locks.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ControlInterfaces.h"

#include <cstdint>

namespace Velto::Math
{
class IFunction;
}

namespace Velto::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velto::DataModel::Controls
{

class IParamViewerConfig : public virtual IReverse
{
public:
    virtual const Objects::IConstParamInfo& GetParamInfo() const = 0;
    // The curve pair of a mapping type index (0 "log3" ... 12 "exp3", 6 linear); fires changed.
    virtual void SetResponseCurve(int index) = 0;
    // An explicit pair, borrowed: it must outlive the configuration. Fires changed.
    virtual void SetResponseFunctions(const Math::IFunction& positionToValue,
                                      const Math::IFunction& valueToPosition) = 0;
    virtual void SetLogScale(bool logScale) = 0;
    virtual void SetUseParameterCurve(bool use) = 0;
    // Raised to at least 1; NaN is ignored.
    virtual void SetZoom(double zoom) = 0;
    virtual double GetZoom() const = 0;
    // 0 shows the start of the magnified range, 1 its end.
    virtual void SetOffset(double offset) = 0;
    virtual double GetOffset() const = 0;
    virtual void SetPositionsZoomEnabled(bool enabled) = 0;
    virtual bool IsPositionsZoomEnabled() const = 0;
    virtual void SetPositionsZoomBaseFactor(int factor) = 0;
    // -1: no upper bound.
    virtual void SetMaxPositionsZoom(int maximum) = 0;
    // -1 is continuous; limited by the parameter's type (ApplyPositionsCount).
    virtual void SetPositionsCount(int count) = 0;
    virtual int GetPositionsCount() const = 0;
    // The count used for quantisation, multiplied by the positions zoom.
    virtual int GetZoomedPositionsCount() const = 0;
    // How many of those positions the zoom window shows.
    virtual double GetVisiblePositionsCount() const = 0;
    // Back to the description's natural count.
    virtual void ResetPositionsCount() = 0;
    virtual double GetDefaultPosition(bool clamp) const = 0;
    // The position of the end of the range shown at the start of the travel (max when reversed).
    virtual double GetMinPosition(bool clamp) const = 0;
    virtual double GetMaxPosition(bool clamp) const = 0;
    virtual double ValueToPosition(double value, bool clamp) const = 0;
    // Not clamped: callers clamp the position first or let the parameter clamp the value.
    virtual double PositionToValue(double position) const = 0;
    // Fired whenever the mapping may have changed.
    virtual Core::IEventProvider& GetChangedEvent() const = 0;
    virtual Core::IEventProvider& GetZoomChangedEvent() const = 0;
    virtual Core::IEventProvider& GetOffsetChangedEvent() const = 0;
    // Fired after another description was bound.
    virtual Core::IEventProvider& GetParamInfoChangedEvent() const = 0;
};

// The number of positions a description has by its type: -1 (continuous) for reals and unknown
// types, max - min + 1 for integers (clamped to the int range), 2 for booleans and triggers.
int GetNaturalPositionsCount(const Objects::IConstParamInfo& info);

class CParamViewerConfig : public virtual IParamViewerConfig
{
public:
    explicit CParamViewerConfig(const Objects::IConstParamInfo& info);
    ~CParamViewerConfig() override;
    CParamViewerConfig(const CParamViewerConfig&) = delete;
    CParamViewerConfig& operator=(const CParamViewerConfig&) = delete;

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider& GetReverseChangedEvent() const override { return m_reverseChanged; }

    const Objects::IConstParamInfo& GetParamInfo() const override { return *m_info; }
    void SetResponseCurve(int index) override;
    void SetResponseFunctions(const Math::IFunction& positionToValue,
                              const Math::IFunction& valueToPosition) override;
    void SetLogScale(bool logScale) override;
    bool IsLogScale() const { return m_logScale; }
    void SetUseParameterCurve(bool use) override;
    bool IsUsingParameterCurve() const { return m_useParameterCurve; }
    void SetZoom(double zoom) override;
    double GetZoom() const override { return m_zoom; }
    void SetOffset(double offset) override;
    double GetOffset() const override { return m_offset; }
    void SetPositionsZoomEnabled(bool enabled) override;
    bool IsPositionsZoomEnabled() const override { return m_positionsZoomEnabled; }
    void SetPositionsZoomBaseFactor(int factor) override;
    void SetMaxPositionsZoom(int maximum) override;
    void SetPositionsCount(int count) override;
    int GetPositionsCount() const override { return m_positionsCount; }
    int GetZoomedPositionsCount() const override;
    double GetVisiblePositionsCount() const override;
    void ResetPositionsCount() override;
    double GetDefaultPosition(bool clamp) const override;
    double GetMinPosition(bool clamp) const override;
    double GetMaxPosition(bool clamp) const override;
    double ValueToPosition(double value, bool clamp) const override;
    double PositionToValue(double position) const override;
    Core::IEventProvider& GetChangedEvent() const override { return m_changed; }
    Core::IEventProvider& GetZoomChangedEvent() const override { return m_zoomChanged; }
    Core::IEventProvider& GetOffsetChangedEvent() const override { return m_offsetChanged; }
    Core::IEventProvider& GetParamInfoChangedEvent() const override { return m_paramInfoChanged; }

    // Stores a positions count limited by the parameter's type, without an event: integers keep at
    // most their number of values, booleans and triggers 2, unknown types are continuous; 0 is
    // stored as 1 and anything below -1 as -1.
    virtual void ApplyPositionsCount(int count);

    // Follows another description (stops following the previous one), re-reads it and fires the
    // description-changed event.
    void SetParamInfo(const Objects::IConstParamInfo& info);
    // Re-reads range and positions count from the description and fires changed.
    void UpdateFromParamInfo();

    const Math::IFunction& GetPositionToValueFunction() const { return *m_positionToValue; }
    const Math::IFunction& GetValueToPositionFunction() const { return *m_valueToPosition; }

private:
    // The positions zoom multiplier before truncation (at least 1).
    double GetPositionsZoomFactor() const;

    std::int32_t m_positionsCount = -1;
    bool m_reverse = false;
    bool m_logScale = false;
    const Objects::IConstParamInfo* m_info = nullptr;   // borrowed
    const Math::IFunction* m_positionToValue = nullptr; // borrowed (shared library instances)
    const Math::IFunction* m_valueToPosition = nullptr;
    double m_zoom = 1.0;
    double m_offset = 0.0;
    double m_positionsZoomBaseFactor = 1.0;
    double m_maxPositionsZoom = -1.0;
    double m_min = 0.0;
    double m_max = 0.0;
    double m_inverseRange = 0.0;
    double m_inverseLogRatio = 0.0;
    double m_ratio = 1.0;
    double m_zoomOffset = 0.0;
    double m_inverseZoom = 1.0;
    bool m_positionsZoomEnabled = false;
    bool m_useParameterCurve = true;
    mutable Core::CEventProvider m_reverseChanged;
    mutable Core::CEventProvider m_zoomChanged;
    mutable Core::CEventProvider m_offsetChanged;
    mutable Core::CEventProvider m_changed;
    mutable Core::CEventProvider m_paramInfoChanged;
    Core::TCommand<CParamViewerConfig> m_infoListener{this, &CParamViewerConfig::UpdateFromParamInfo};
};

} // namespace Velto::DataModel::Controls
