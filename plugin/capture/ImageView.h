#pragma once

#include "capture/PlateDrawing.h"

#include <QImage>
#include <QRect>
#include <QWidget>

// The picture view: shows its picture in its true shape, fitted into the view
// (letter-boxed) or at one picture pixel per screen pixel, with the plates of
// a reading and the region of interest drawn over it at the view's size.
// Drawing surfaces laid over the view use its mapping between view and
// picture positions.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    enum class Zoom { Fit, Actual };

    explicit ImageView(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    // A new picture drops the marks of the previous one.
    void setPicture(const QImage &picture);
    // The plates over the picture, in picture pixels.
    void setMarks(const QList<PlateDrawing::Mark> &marks);
    const QList<PlateDrawing::Mark> &marks() const { return m_marks; }
    // The region of interest in picture pixels; an empty one is not drawn.
    void setRegion(const QRect &region);

    // What the view says while it has no picture.
    void setPlaceholder(const QString &text);

    Zoom zoom() const { return m_zoom; }
    void setZoom(Zoom zoom);

    // Where the picture lies in the view.
    QRectF pictureRect() const;
    // Where content of this size would lie, in the current zoom.
    QRectF frameOf(const QSize &content) const;
    QPointF toPicture(const QPointF &viewPoint) const;
    QPointF toView(const QPointF &picturePoint) const;
    QSize sizeHint() const override;

signals:
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal scale() const;

    QImage m_picture;
    QList<PlateDrawing::Mark> m_marks;
    QRect m_region;
    QString m_placeholder;
    Zoom m_zoom = Zoom::Fit;
};
