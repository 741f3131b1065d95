/*
 * Fixed input events for tests: each is built from its position, wheel delta or key together with
 * the modifiers held, and then answers the toolkit's event interfaces from those stored values.
 * They share one modifier set, and their native event is null, so code under test must manage
 * without it.
 */
#pragma once

// Mouse, wheel and key events as the toolkit hands them to a widget's input targets, with the
// modifiers held as a set of modifier ids (0 Option, 1 Shift, 2 Control).

#include "gui/EventInterfaces.h"

#include <initializer_list>

namespace WidgetsTest
{

// Bit n stands for id n: {1, 2} gives 2 | 4 = 6. An id must be at least 0 and below the bit width
// of unsigned, or the shift is undefined.
class CModifiers
{
public:
    CModifiers(std::initializer_list<int> held = {})
    {
        for (int id : held)
            m_bits |= 1u << id;
    }
    bool Has(int id) const { return (m_bits & (1u << id)) != 0; }

private:
    unsigned m_bits = 0;
};

class CMouse final : public Velto::GUI::IMouseEvent
{
public:
    CMouse(int x, int y, CModifiers modifiers = {}) : m_point(x, y), m_modifiers(modifiers) {}
    Velto::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    Velto::Core::C2DPoint GetPosition() const override { return m_point; }
    bool IsModifierKeyPressed(int modifier) const override { return m_modifiers.Has(modifier); }
    // Button 0 counts as held in every mouse event, which agrees with IsAnyButtonPressed.
    bool IsButtonPressed(int button) const override { return button == 0; }
    bool IsAnyButtonPressed() const override { return true; }

private:
    Velto::Core::C2DPoint m_point;
    CModifiers m_modifiers;
};

class CWheel final : public Velto::GUI::IMouseWheelEvent
{
public:
    explicit CWheel(int delta, CModifiers modifiers = {}) : m_delta(delta), m_modifiers(modifiers) {}
    Velto::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    int GetDelta() const override { return m_delta; }
    bool IsModifierKeyPressed(int modifier) const override { return m_modifiers.Has(modifier); }

private:
    int m_delta;
    CModifiers m_modifiers;
};

class CKey final : public Velto::GUI::IKeyEvent
{
public:
    // A key code, or kKeyCharacter with the character.
    CKey(int code, int character = -1, CModifiers modifiers = {})
        : m_code(code), m_character(character), m_modifiers(modifiers)
    {
    }
    // Where char is signed, a character above 127 turns negative here, and -1 is what a key
    // without a character reports.
    static CKey Char(char c, CModifiers modifiers = {})
    {
        return CKey(Velto::GUI::kKeyCharacter, c, modifiers);
    }
    Velto::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    int GetKeyCode() const override { return m_code; }
    int GetCharacter() const override { return m_character; }
    bool IsModifierKeyPressed(int modifier) const override { return m_modifiers.Has(modifier); }
    int GetRepeatCount() const override { return 1; }

private:
    int m_code;
    int m_character;
    CModifiers m_modifiers;
};

} // namespace WidgetsTest
