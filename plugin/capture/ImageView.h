#pragma once

#include <QImage>
#include <QWidget>

// The picture view: shows its picture stretched to the view's size, aspect
// ratio not kept. It holds its own copy at full size.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ImageView(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    void setPicture(const QImage &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
