/*
 * Reduces a group box to an arrow and a title and turns clicks on them into a signal. Painting and
 * hit testing take their rectangles from the same HeaderOption, so the area that reacts matches
 * the area that is drawn.
 */
#include "CollapsibleGroupBox.h"

#include <QMouseEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace corla {
namespace {

QStyleOptionGroupBox HeaderOption(const QGroupBox& box)
{
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box.alignment();
    // The check box is asked for although none is drawn: the style then reserves its place, and
    // the arrow goes there.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox;
    if (!box.title().isEmpty()) option.subControls |= QStyle::SC_GroupBoxLabel;
    option.features = box.isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    return option;
}

}  // namespace

void CollapsibleGroupBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionGroupBox option = HeaderOption(*this);
    const QRect arrowRect = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, this);
    QStyleOption arrow = option;
    arrow.rect = arrowRect;
    painter.drawPrimitive(expanded ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, arrow);
    const QRect labelRect = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    painter.drawItemText(labelRect, int(option.textAlignment), option.palette, true, option.text);
}

QRect CollapsibleGroupBox::HeaderRect() const
{
    const QStyleOptionGroupBox option = HeaderOption(*this);
    // The union is one rectangle, so a gap between arrow and title reacts to clicks as well.
    return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, this) |
           style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
}

void CollapsibleGroupBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && HeaderRect().contains(event->pos())) {
        // This only schedules a repaint, which happens after the receivers of clicked have run.
        update();
        emit clicked(false);
    }
    QGroupBox::mouseReleaseEvent(event);
}

}  // namespace corla
