/*
 * Forwards a widget's mouse presses, moves, releases and painting to optional std::function
 * handlers, each call run through rtl::guarded. An empty handler leaves the event ignored.
 * Positions come from the event rounded to whole surface pixels. Mouse tracking makes moves arrive
 * even when no button is held.
 */
#include "capture/PaintBox.h"

#include "ErrorReport.h"

#include <QMouseEvent>
#include <QPainter>

TPaintBox::TPaintBox(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
}

void TPaintBox::mousePressEvent(QMouseEvent *event)
{
    // Rounded once, outside the guarded call, and passed on as x and y.
    const QPoint at = event->position().toPoint();
    rtl::guarded([&] {
        if (OnMouseDown)
            OnMouseDown(event->button(), at.x(), at.y());
    });
}

void TPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    rtl::guarded([&] {
        if (OnMouseMove)
            OnMouseMove(at.x(), at.y());
    });
}

void TPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    rtl::guarded([&] {
        if (OnMouseUp)
            OnMouseUp(event->button(), at.x(), at.y());
    });
}

void TPaintBox::paintEvent(QPaintEvent *)
{
    // The painter is made on this widget before the handler runs, so the handler only draws.
    QPainter painter(this);
    rtl::guarded([&] {
        if (OnPaint)
            OnPaint(painter);
    });
}
