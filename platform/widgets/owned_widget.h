// SPDX-License-Identifier: GPL-3.0-or-later
// Ownership of a widget that also has a Qt parent: whichever of the two goes first, the widget
// is deleted exactly once (a plain unique_ptr would delete it a second time after its parent).
#pragma once

#include <QPointer>
#include <QWidget>

template <typename W> class OwnedWidget
{
public:
    OwnedWidget() = default;
    explicit OwnedWidget(W* widget)
        : m_widget(widget)
    {
    }
    ~OwnedWidget() { reset(); }
    OwnedWidget(const OwnedWidget&) = delete;
    OwnedWidget& operator=(const OwnedWidget&) = delete;
    OwnedWidget(OwnedWidget&& other) noexcept
        : m_widget(other.m_widget)
    {
        other.m_widget.clear();
    }
    OwnedWidget& operator=(OwnedWidget&& other) noexcept
    {
        if (this != &other) {
            reset(other.m_widget.data());
            other.m_widget.clear();
        }
        return *this;
    }

    void reset(W* widget = nullptr)
    {
        W* old = m_widget.data();
        m_widget = widget;
        delete old;
    }
    W* get() const { return m_widget.data(); }
    W* operator->() const { return m_widget.data(); }
    W& operator*() const { return *m_widget; }
    explicit operator bool() const { return !m_widget.isNull(); }

private:
    QPointer<W> m_widget;
};
