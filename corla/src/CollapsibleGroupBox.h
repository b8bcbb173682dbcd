// A group box that draws only an arrow and its title: the header of one of
// the main dialog's collapsible sections. A section is a pair of such
// boxes, the full one with the content and an "empty" one that is only the
// header line; clicking the arrow or the title of the shown one emits
// clicked(false), and the form swaps the two.
#pragma once

#include <QGroupBox>

namespace corla {

class CollapsibleGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

    // Down arrow when true, right arrow when false.
    bool expanded = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A left-button release on the arrow or the title repaints the box and
    // emits clicked(false); the rest of the frame line does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect HeaderRect() const;
};

}  // namespace corla
