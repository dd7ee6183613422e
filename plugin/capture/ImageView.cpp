/*
 * Paints a picture either fitted into the widget with its aspect ratio kept, or at one picture
 * pixel per widget pixel, and draws plate marks and a dashed region over it. Marks and the region
 * are kept in picture pixels and mapped into view positions at paint time through toView. frameOf
 * and scale hold the mapping, and toPicture inverts it for the drawing surfaces. Each setter
 * schedules a repaint. setPicture and setZoom also call updateGeometry, because sizeHint depends
 * on both.
 */
#include "capture/ImageView.h"

#include "WindowFont.h"

#include <QPainter>

#include <algorithm>

namespace
{

const QColor kBackground(64, 64, 64);
const QColor kRegion(255, 0, 0);
constexpr int kLabelPixels = 14;

} // namespace

ImageView::ImageView(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills the whole widget with the background first, so Qt need not erase it before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_marks.clear();
    // In Actual zoom, sizeHint is the picture's size, so the layout must ask for it again.
    updateGeometry();
    update();
}

void ImageView::setMarks(const QList<PlateDrawing::Mark> &marks)
{
    m_marks = marks;
    update();
}

void ImageView::setRegion(const QRect &region)
{
    m_region = region;
    update();
}

void ImageView::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    update();
}

void ImageView::setZoom(Zoom zoom)
{
    // Returning early keeps zoomChanged for real changes only.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    updateGeometry();
    update();
    emit zoomChanged();
}

qreal ImageView::scale() const
{
    // A null picture returns 1, which also avoids dividing by a zero width or height.
    if (m_picture.isNull() || m_zoom == Zoom::Actual)
        return 1;
    // The smaller ratio keeps the whole picture inside the view. Example: a 1280×720 picture in a
    // 640×600 view gives min(0.5, 0.833) = 0.5.
    return std::min(qreal(width()) / m_picture.width(), qreal(height()) / m_picture.height());
}

QRectF ImageView::frameOf(const QSize &content) const
{
    if (content.isEmpty())
        return {};
    // Example: 1280×720 content in a 640×600 view at Fit is shown as 640×360 at (0, 120).
    const QSizeF shown = m_zoom == Zoom::Actual ? QSizeF(content)
                                                : QSizeF(content).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Centred; content larger than the view (1:1) starts at the top-left.
    const QPointF at(std::max(0.0, (width() - shown.width()) / 2),
                     std::max(0.0, (height() - shown.height()) / 2));
    return {at, shown};
}

QRectF ImageView::pictureRect() const
{
    return frameOf(m_picture.size());
}

QPointF ImageView::toPicture(const QPointF &viewPoint) const
{
    const QRectF shown = pictureRect();
    // The inverse of toView. With the example above, view point (320, 300) gives ((320−0)/0.5,
    // (300−120)/0.5) = (640, 360).
    return (viewPoint - shown.topLeft()) / scale();
}

QPointF ImageView::toView(const QPointF &picturePoint) const
{
    return pictureRect().topLeft() + picturePoint * scale();
}

QSize ImageView::sizeHint() const
{
    return m_zoom == Zoom::Actual && !m_picture.isNull() ? m_picture.size() : QSize(424, 300);
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (m_picture.isNull()) {
        painter.setPen(QColor(220, 220, 220));
        painter.setFont(rtl::windowFont(kLabelPixels));
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         m_placeholder);
        return;
    }
    const QRectF shown = pictureRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, m_picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // The marks are copied so that m_marks stays in picture pixels; only the copy is mapped to
    // view positions.
    QList<PlateDrawing::Mark> inView = m_marks;
    for (PlateDrawing::Mark &mark : inView) {
        for (QPointF &corner : mark.outline)
            corner = toView(corner);
    }
    QFont font = rtl::windowFont(kLabelPixels);
    font.setBold(true);
    // At 1:1, a picture larger than the widget reaches past it, so the marks get only the part
    // that lies inside the widget.
    const QRectF visible = shown.intersected(QRectF(rect()));
    PlateDrawing::draw(painter, inView, visible, PlateDrawing::Style{font, 3, 2, true});

    if (!m_region.isEmpty()) {
        painter.setPen(QPen(kRegion, 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The far corner is topLeft plus the size, because QRect's bottomRight lies one pixel
        // inside the region.
        painter.drawRect(QRectF(toView(m_region.topLeft()),
                                toView(m_region.topLeft() + QPointF(m_region.width(), m_region.height()))));
    }
}
