#pragma once

// Control views hold a control's value, steps, name and highlight and know the editors that show
// it; control editors are the visible gadgets bound to a control view by its four-character ID
// when the tree is attached. Values are signed 32-bit over the whole range (lowest 0x80000000);
// steps are 0..n-1 of a control with n steps.

#include "protools/library/views/CustomView.h"

class CControlEditor;
class IProcessControls;

class CControlView : public CCustomView
{
public:
    virtual SInt32 GetNumSteps();
    virtual SInt32 GetDefaultValue();
    virtual SInt32 GetValue();
    virtual void SetValue(SInt32 value);
    virtual void GetName(unsigned char* name);
    virtual void GetValueString(SInt32 value, unsigned char* text, SInt32 maxLength);
    virtual SInt32 TextToValue(SInt32& value, const char* text);
    virtual void IsValidCharacter(char character, bool& valid);
    virtual void SetHighlighted(bool highlighted);
    virtual void SetHighlightInfo(SInt16 color, SInt16 aux, const char* text);

    bool IsProcessControl() override;
    bool IsHighlighted() override;
    void GetHighlightInfo(SInt16& color, SInt16& aux, char* text) override;
    void ReadLayout(LayoutReader& reader) override;

    void AddEditor(CControlEditor* editor);
    void RemoveEditor(CControlEditor* editor);
    void RemoveAllEditors();
    void UpdateEditors();
    void RedrawEditors();
    CControlEditor* GetFirstEditor() const { return m_firstEditor; }

    SInt32 GetStepIndex();
    void SetStepIndex(SInt32 step);
    SInt32 StepToValue(SInt32 step);
    SInt32 ValueToStep(SInt32 value);

protected:
    CControlEditor* m_firstEditor = nullptr;
    SInt32 m_numSteps = 1;
    SInt32 m_value = static_cast<SInt32>(0x80000000u);
    SInt32 m_defaultValue = 0;
    unsigned char m_name[64] = {};
    bool m_highlighted = false;
    SInt16 m_highlightColor = 0;
    SInt16 m_highlightAux = 0;
    char m_highlightText[256] = {};
};

class CControlEditor : public CCustomView
{
public:
    virtual SInt32 GetDefaultValue();
    virtual void SetValue(SInt32 value);
    virtual void ValueChanged();
    virtual void ValueInvalidated();
    virtual Point GetValuePoint();

    void GetControlIndex(SInt32& index) override;
    bool IsHighlighted() override;
    void GetHighlightInfo(SInt16& color, SInt16& aux, char* text) override;
    void Attach() override;
    void Detach() override;
    void Click(const EventRecord& event) override;
    void ReadLayout(LayoutReader& reader) override;

    SInt32 GetValue();
    SInt32 GetNumSteps();
    SInt32 GetStepIndex();
    void SetStepIndex(SInt32 step);
    SInt32 StepToValue(SInt32 step);
    SInt32 ValueToStep(SInt32 value);
    void SetControlView(CControlView* view);
    CControlView* GetControlView() const { return m_controlView; }
    CControlEditor* GetNextEditor() const { return m_nextEditor; }
    void SetNextEditor(CControlEditor* editor) { m_nextEditor = editor; }
    OSType GetControlID() const { return m_controlID; }
    void SetControlID(OSType id) { m_controlID = id; }

protected:
    // The instance and index behind the bound view when it is a connected process control.
    IProcessControls* BoundProcess(SInt32& index);

    OSType m_controlID = FourCC("NONE");
    CControlView* m_controlView = nullptr;
    SInt32 m_ownValue = 0;
    CControlEditor* m_nextEditor = nullptr;
};

// A control of the plug-in instance: its value questions go to the instance while connected.
class CProcessControlView : public CControlView
{
public:
    SInt32 GetNumSteps() override;
    SInt32 GetDefaultValue() override;
    SInt32 GetValue() override;
    void SetValue(SInt32 value) override;
    void GetValueString(SInt32 value, unsigned char* text, SInt32 maxLength) override;
    SInt32 TextToValue(SInt32& value, const char* text) override;
    void IsValidCharacter(char character, bool& valid) override;
    bool IsProcessControl() override;
    void Idle(std::intptr_t argument) override;
    void GetControlIndex(SInt32& index) override;

    void Connect(IProcessControls* process, SInt32 controlIndex, bool update);
    IProcessControls* GetProcess() const { return m_process; }
    SInt32 GetIndex() const { return m_controlIndex; }

private:
    IProcessControls* m_process = nullptr;
    SInt32 m_controlIndex = 0;
};

class CItemListView;

// A control whose value scrolls an item list along one axis; its steps are the list's pages.
class CScrollControlView : public CControlView
{
public:
    SInt32 GetNumSteps() override;
    void SetValue(SInt32 value) override;
    void SetTarget(CItemListView* target, SInt16 orientation);
    CItemListView* GetTarget() const { return m_target; }

private:
    struct Extents
    {
        SInt32 content;
        SInt32 visible;
        SInt32 offset;
    };
    Extents Measure() const;

    CItemListView* m_target = nullptr;
    SInt16 m_orientation = 0;
    SInt32 m_pageCount = 1;
};
