// A panel as the dashboard and the status bar use it: a caption centred on an own or the
// parent's colour, framed by an outer and an inner bevel.
#pragma once

#include "platform/widgets/colors.h"

#include <QFrame>

enum class Bevel { None, Lowered, Raised, Space };

class TPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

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

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_caption;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clBlack;
    bool m_parentColor = false;
    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    int m_borderWidth = 0;
};
