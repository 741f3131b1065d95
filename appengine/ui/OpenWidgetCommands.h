#pragma once

// Commands that create a child inside its parent once the parent exists: the element handler
// makes one for each native child while the skin is read, and its open list runs them after the
// model is linked (or when their window opens). Parent is IWindow, IWidget or ILightWidget.
//
// TOpenWidgetCommand also moves the new native view just above a sibling, so native widgets stack
// in the order of their elements. A child whose creation failed has no view to move: the
// placement is then skipped.
//
// Threads: GUI thread.

#include "core/Command.h"
#include "gui/WidgetInterfaces.h"

template <class Parent> class TOpenWindowCommand : public Velto::Core::ICommand
{
public:
    // Both borrowed.
    TOpenWindowCommand(Velto::GUI::IChildCreate* child, Parent* parent) : m_child(child), m_parent(parent) {}

    void Execute() override
    {
        if (m_child != nullptr && m_parent != nullptr)
            m_child->Create(*m_parent);
    }

private:
    Velto::GUI::IChildCreate* m_child;
    Parent* m_parent;
};

template <class Parent> class TOpenWidgetCommand : public Velto::Core::ICommand
{
public:
    // All borrowed; the sibling may be null (no placement).
    TOpenWidgetCommand(Velto::GUI::ICreatableWidget* widget, Parent* parent, Velto::GUI::IWidget* sibling)
        : m_widget(widget), m_parent(parent), m_sibling(sibling)
    {
    }

    void Execute() override
    {
        if (m_widget == nullptr || m_parent == nullptr)
            return;
        Velto::GUI::IChildCreate& child = *m_widget;
        const bool created = child.Create(*m_parent);
        if (created && m_sibling != nullptr && m_widget->IsCreated() && m_sibling->IsCreated())
            static_cast<Velto::GUI::IWidget&>(*m_widget).PlaceAbove(*m_sibling);
    }

    Velto::GUI::IWidget* GetSibling() const { return m_sibling; }

private:
    Velto::GUI::ICreatableWidget* m_widget;
    Parent* m_parent;
    Velto::GUI::IWidget* m_sibling;
};
