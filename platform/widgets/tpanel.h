// SPDX-License-Identifier: GPL-3.0-or-later
// A panel as the dashboard and the status bar use it: a caption centred on an own or the
// parent's colour, framed by an outer and an inner bevel.
#pragma once

#include "platform/widgets/centered_text.h"
#include "platform/widgets/colors.h"

#include <QFrame>
#include <QImage>
#include <memory>
#include <vector>

class X11Looks;

enum class Bevel { None, Lowered, Raised, Space };

class TPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    ~TPanel() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

    // Setting a colour turns the parent colour off, as the original's Color property did.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool on);

    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor color);

    void SetBevels(Bevel outer, Bevel inner);
    Bevel BevelOuter() const { return m_outer; }
    Bevel BevelInner() const { return m_inner; }
    // Blank room between the outer and the inner bevel.
    void SetBorderWidth(int width);

    // For a panel that keeps coming back to the same few looks, such as a blinking switch or a
    // dashboard lamp: each look is drawn once and then only copied onto the screen. A look with
    // the parent's colour is kept too where the parent is a TGroupBox, drawn on the box's
    // picture: every look then covers the whole panel, and Qt paints nothing beneath it.
    void SetKeepsLooks(bool on);
    // An effect was put on root or taken off it: the panels under it that keep their looks
    // follow, as no kept look stands for a panel under an effect.
    static void EffectChanged(QWidget* root);
    // The same, and on X the looks are shown over the panel as the background of an X window
    // (X11Looks): a change of look then paints nothing. Only for a panel that nothing else in its
    // window overlaps, and with no effect on it or its parents: both would be hidden beneath.
    void SetKeepsLooksOnX(bool on);

    // Changes made while one lives are shown together when it ends: a kept look shown on X is
    // switched once, to the look they all make, not to each one on the way there.
    class Changes
    {
    public:
        explicit Changes(TPanel& panel);
        ~Changes();
        Changes(const Changes&) = delete;
        Changes& operator=(const Changes&) = delete;

    private:
        TPanel& m_panel;
    };

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Look
    {
        bool parentColor;
        // The cache key of the parent's picture a look with its colour was drawn on.
        qint64 beneath;
        TColor color;
        TColor fontColor;
        QString caption;
        Bevel outer;
        Bevel inner;
        int borderWidth;
        QImage image;
    };

    void PaintFace(QPainter& p) const;
    // The parent's picture a look with its colour is drawn on; null when there is none now.
    const QImage* Beneath() const;
    bool LooksCoverAll() const;
    // Null when no kept look stands for the panel now: it is then painted. Between two paints a
    // look drawn on the parent's last picture is taken as it is: a change of the parent paints
    // the panel too, and the paint looks again.
    const QImage* CurrentLook(bool parentChecked = true);
    void UpdateOpaque();
    void LookChanged();
    void DropLooks();

    QString m_caption;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clBlack;
    bool m_parentColor = false;
    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    int m_borderWidth = 0;
    bool m_keepsLooks = false;
    int m_changes = 0;
    bool m_changed = false;
    // The two looks drawn last, the one drawn most recently first.
    std::vector<Look> m_looks;
    // The caption's layout, a cache of what m_caption and the font give.
    mutable CenteredText m_captionText;
    // On X only: the kept looks shown over the panel.
    std::unique_ptr<X11Looks> m_x11;
};
