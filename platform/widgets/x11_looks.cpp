// SPDX-License-Identifier: GPL-3.0-or-later
// Kept looks as X window backgrounds.
#include "platform/widgets/x11_looks.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QWidget>

#ifdef KIVOTEC_HAVE_XCB
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* Connection()
{
    const auto* x11
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether the window's pixels are what QImage::Format_RGB32 holds in memory here: 32 bits a
// pixel, red, green and blue in the low three bytes from the top, in this machine's byte order.
uint8_t Rgb32Depth(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    uint8_t found = 0;
    if (attributes && geometry) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const uint16_t one = 1;
        const bool lsbHost = *reinterpret_cast<const uint8_t*>(&one) == 1;
        const bool sameOrder = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == lsbHost;
        bool fourBytes = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth == geometry->depth)
                fourBytes = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
        }
        bool rgb = false;
        for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                    if (v.data->visual_id == attributes->visual)
                        rgb = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                            && v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00
                            && v.data->blue_mask == 0xff;
                }
            }
        }
        if (sameOrder && fourBytes && rgb)
            found = geometry->depth;
    }
    std::free(attributes);
    std::free(geometry);
    return found;
}

// The looks a poll switches go to the server together, once the event loop is about to wait:
// one write for all of them instead of one each.
void FlushSoon(xcb_connection_t* c)
{
    static xcb_connection_t* pending = nullptr;
    static bool watching = false;
    if (!watching) {
        auto* dispatcher = QAbstractEventDispatcher::instance(qGuiApp->thread());
        if (!dispatcher) {
            xcb_flush(c);
            return;
        }
        watching = true;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
            if (pending)
                xcb_flush(std::exchange(pending, nullptr));
        });
    }
    pending = c;
}

}

bool X11Looks::Available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && Connection();
}

X11Looks::X11Looks(QWidget* widget)
    : m_widget(widget)
    , m_connection(Connection())
{
    m_widget->installEventFilter(this);
    WatchParents();
}

X11Looks::~X11Looks()
{
    Forget();
    Destroy();
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (c && m_gc)
        xcb_free_gc(c, m_gc);
    if (c)
        xcb_flush(c);
}

// Moves of the parents up to the native one move the widget within the window ours lies in.
void X11Looks::WatchParents()
{
    for (const QPointer<QObject>& o : m_watched) {
        if (o)
            o->removeEventFilter(this);
    }
    m_watched.clear();
    const QWidget* native = m_widget->nativeParentWidget();
    for (QWidget* w = m_widget->parentWidget(); w && w != native; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.emplace_back(w);
    }
}

bool X11Looks::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_widget)
            Destroy();
        WatchParents();
        Place();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        Place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void X11Looks::Forget()
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (c) {
        // A pixmap freed while it is a window's background stays drawn there.
        for (const Pixmap& p : m_pixmaps)
            xcb_free_pixmap(c, p.id);
        xcb_flush(c);
    }
    m_pixmaps.clear();
}

void X11Looks::Destroy()
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (c && m_window)
        xcb_destroy_window(c, m_window);
    m_window = 0;
    m_parent = 0;
    m_shown = 0;
    m_mapped = false;
}

// Our window over the widget, in the X window of its nearest native parent.
bool X11Looks::Prepare()
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    const QWidget* native = m_widget->nativeParentWidget();
    if (!c || !native || !native->internalWinId() || !m_widget->isVisible())
        return false;
    const auto parent = uint32_t(native->internalWinId());
    if (parent == m_parent)
        return m_window != 0;
    // A parent window made anew took ours with it.
    m_window = 0;
    m_shown = 0;
    m_mapped = false;
    m_parent = parent;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    const uint8_t depth = shape && shape->present ? Rgb32Depth(c, parent) : 0;
    if (depth != m_depth) {
        Forget();
        if (m_gc)
            xcb_free_gc(c, m_gc);
        m_gc = 0;
        m_depth = depth;
    }
    if (!m_depth)
        return false;
    if (!m_gc) {
        m_gc = xcb_generate_id(c);
        xcb_create_gc(c, m_gc, parent, 0, nullptr);
    }
    m_window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, parent, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // No input: the pointer is over the widget as though our window were not there.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
        m_window, 0, 0, 0, nullptr);
    Place();
    return true;
}

void X11Looks::Place()
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (!c || !m_window)
        return;
    const QWidget* native = m_widget->nativeParentWidget();
    if (!native || uint32_t(native->internalWinId()) != m_parent) {
        // Made anew at the next look shown.
        m_parent = 0;
        m_window = 0;
        m_shown = 0;
        m_mapped = false;
        return;
    }
    // Shown again only with the look of that moment, at the paint that follows.
    if (!m_widget->isVisible())
        m_shown = 0;
    const bool visible = m_shown != 0;
    if (visible) {
        const qreal ratio = m_widget->devicePixelRatioF();
        const QPoint at = m_widget->mapTo(native, QPoint(0, 0)) * ratio;
        const QSize size = m_widget->size() * ratio;
        const uint32_t geometry[]
            = { uint32_t(at.x()), uint32_t(at.y()), uint32_t(std::max(1, size.width())),
                  uint32_t(std::max(1, size.height())), XCB_STACK_MODE_ABOVE };
        xcb_configure_window(c, m_window,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                | XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
            geometry);
    }
    if (visible != m_mapped) {
        if (visible)
            xcb_map_window(c, m_window);
        else
            xcb_unmap_window(c, m_window);
        m_mapped = visible;
    }
    xcb_flush(c);
}

void X11Looks::Hide()
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (c && m_window && m_mapped) {
        xcb_unmap_window(c, m_window);
        xcb_flush(c);
    }
    m_mapped = false;
    m_shown = 0;
}

uint32_t X11Looks::Upload(const QImage& source)
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    const QImage image = source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    const uint32_t id = xcb_generate_id(c);
    xcb_create_pixmap(c, m_depth, id, m_parent, uint16_t(image.width()), uint16_t(image.height()));
    // A request holds at most the server's maximum length, its header included.
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    const size_t line = size_t(image.bytesPerLine());
    const int rowsAtOnce = std::max(1, int(maxBytes / line));
    for (int y = 0; y < image.height(); y += rowsAtOnce) {
        const int rows = std::min(rowsAtOnce, image.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, m_gc, uint16_t(image.width()),
            uint16_t(rows), 0, int16_t(y), 0, m_depth, uint32_t(line * size_t(rows)),
            image.constScanLine(y));
    }
    return id;
}

bool X11Looks::Show(const QImage& image)
{
    if (!Prepare())
        return false;
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    const qint64 key = image.cacheKey();
    auto it = std::find_if(
        m_pixmaps.begin(), m_pixmaps.end(), [&](const Pixmap& p) { return p.key == key; });
    if (it == m_pixmaps.end()) {
        // As many as the widget keeps: the look it no longer has will not come back.
        if (m_pixmaps.size() >= 2) {
            xcb_free_pixmap(c, m_pixmaps.back().id);
            m_pixmaps.pop_back();
        }
        m_pixmaps.insert(m_pixmaps.begin(), { key, Upload(image) });
    } else {
        std::rotate(m_pixmaps.begin(), it, it + 1);
    }
    const uint32_t id = m_pixmaps.front().id;
    if (id == m_shown && m_mapped)
        return true;
    xcb_change_window_attributes(c, m_window, XCB_CW_BACK_PIXMAP, &id);
    const bool first = m_shown == 0;
    m_shown = id;
    if (first || !m_mapped)
        Place();
    else
        xcb_clear_area(c, 0, m_window, 0, 0, 0, 0);
    FlushSoon(c);
    return true;
}

#else

bool X11Looks::Available() { return false; }

X11Looks::X11Looks(QWidget* widget)
    : m_widget(widget)
{
}

X11Looks::~X11Looks() = default;

bool X11Looks::eventFilter(QObject* watched, QEvent* event)
{
    return QObject::eventFilter(watched, event);
}

bool X11Looks::Show(const QImage&) { return false; }

void X11Looks::Hide() { }

void X11Looks::Forget() { }

void X11Looks::Place() { }

bool X11Looks::Prepare() { return false; }

void X11Looks::Destroy() { }

void X11Looks::WatchParents() { }

uint32_t X11Looks::Upload(const QImage&) { return 0; }

#endif
