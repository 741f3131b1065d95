#pragma once

// Views around the standard Mac controls (push button, check box, radio button, a control from a
// 'CNTL' resource) and a view that plots an 'ICON'. They are not bound to host controls: the
// Mac control draws itself and gives its own click feedback. A control exists only while the
// view has a port.

#include <string>

#include "platform/carbon/Controls.h"
#include "protools/library/views/CustomView.h"

class CMacControlView : public CCustomView
{
public:
    ~CMacControlView() override;

    virtual SInt16 GetControlProcID();
    virtual ControlRef MakeControl();

    void SetPort(GrafPtr port) override;
    void OffsetBy(SInt16 dh, SInt16 dv) override;
    void DrawContents(const Rect& rect) override;
    void Click(const EventRecord& event) override;
    void ReadLayout(LayoutReader& reader) override;

    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title.substr(0, 255); }
    void SetTitle(const unsigned char* title);
    SInt16 GetMinimum() const { return m_minimum; }
    void SetMinimum(SInt16 value) { m_minimum = value; }
    SInt16 GetMaximum() const { return m_maximum; }
    void SetMaximum(SInt16 value) { m_maximum = value; }
    SInt16 GetInitialValue() const { return m_initialValue; }
    void SetInitialValue(SInt16 value) { m_initialValue = value; }
    ControlRef GetControl() const { return m_control; }

protected:
    ControlRef m_control = nullptr;
    std::string m_title;
    SInt16 m_minimum = 0;
    SInt16 m_maximum = 1;
    SInt16 m_initialValue = 0;
    bool m_needsShow = true;
};

class CButtonView : public CMacControlView
{
public:
    SInt16 GetControlProcID() override { return pushButProc; }
};

class CCheckBoxView : public CMacControlView
{
public:
    SInt16 GetControlProcID() override { return checkBoxProc; }
};

class CRadioButtonView : public CMacControlView
{
public:
    SInt16 GetControlProcID() override { return radioButProc; }
};

class CResControlView : public CMacControlView
{
public:
    CResControlView();
    ControlRef MakeControl() override;
    void SetResourceID(SInt16 id) { m_resourceID = id; }
    SInt16 GetResourceID() const { return m_resourceID; }

private:
    SInt16 m_resourceID = -1;
};

class CIconView : public CCustomView
{
public:
    ~CIconView() override;
    void DrawContents(const Rect& rect) override;
    SInt32 GetIconID() const { return m_iconID; }
    void SetIconID(SInt32 id);
    Handle GetIcon() const { return m_icon; }

private:
    SInt32 m_iconID = -1;
    Handle m_icon = nullptr;
};
