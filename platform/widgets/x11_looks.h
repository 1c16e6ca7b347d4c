// SPDX-License-Identifier: GPL-3.0-or-later
// A widget's few kept looks as X pixmaps, shown as the background of an X window of our own that
// lies over the widget. Switching looks is then two requests to the X server: nothing is painted
// on our side, and Qt's backing store (with its round trip to the server at every paint) is not
// involved. The window takes no input (its input shape is empty), so the pointer, clicks and
// tooltips reach the widget beneath as before; and the X server repaints it by itself when it is
// uncovered. Qt knows nothing of it: it is for a widget that nothing in its own window overlaps.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <vector>

class QWidget;

class X11Looks : public QObject
{
    Q_OBJECT
public:
    // Whether the application runs on X (xcb). Elsewhere, and offscreen, nothing of this is used.
    static bool Available();

    explicit X11Looks(QWidget* widget);
    ~X11Looks() override;

    // Shows image over the widget, uploading it the first time it is seen. False when it cannot
    // be shown this way (the widget is hidden, or its window's pixels are not laid out as the
    // image's): the widget must then be painted.
    bool Show(const QImage& image);
    // Nothing is shown over the widget; Qt's painting of it is seen again.
    void Hide();
    // The kept looks were dropped: so are their pixmaps.
    void Forget();
    // The widget moved, changed size, or was shown or hidden, it or one of its parents.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pixmap
    {
        qint64 key;
        uint32_t id;
    };

    bool Prepare();
    void Destroy();
    void WatchParents();
    uint32_t Upload(const QImage& image);

    QWidget* m_widget;
    void* m_connection = nullptr;
    // Our window and the X window of the widget's nearest native parent it lies in.
    uint32_t m_window = 0;
    uint32_t m_parent = 0;
    // The depth when the parent's pixels are laid out as QImage::Format_RGB32's; 0 if not.
    uint8_t m_depth = 0;
    uint32_t m_gc = 0;
    uint32_t m_shown = 0;
    bool m_mapped = false;
    // The most recently used first; no more than the widget keeps looks.
    std::vector<Pixmap> m_pixmaps;
    std::vector<QPointer<QObject>> m_watched;
};
