#include "window/gallery/split_image.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// A keyboard user moves the line by this share of the picture at a time.
constexpr double kKeyStep = 0.05;

}  // namespace

SplitImage::SplitImage(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SplitHCursor);
    setMinimumSize(64, 64);
}

void SplitImage::setImages(const QImage& left, const QImage& right)
{
    mLeft = left;
    mRight = right;
    update();
}

void SplitImage::setSplit(double share)
{
    mSplit = std::clamp(share, 0.0, 1.0);
    update();
}

QRect SplitImage::pictureRect() const
{
    // Frames of one batch share their size; the left one's gives the shape.
    const QImage& shape = mLeft.isNull() ? mRight : mLeft;
    if (shape.isNull())
        return rect();
    QSize size = shape.size();
    // Larger than the widget it is fitted in; smaller it is shown as it is.
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    QRect picture(QPoint(), size);
    picture.moveCenter(rect().center());
    return picture;
}

void SplitImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect picture = pictureRect();
    const int line = picture.left() + int(mSplit * picture.width());
    if (!mLeft.isNull()) {
        painter.save();
        painter.setClipRect(QRect(picture.topLeft(), QPoint(line, picture.bottom())));
        painter.drawImage(picture, mLeft);
        painter.restore();
    }
    if (!mRight.isNull()) {
        painter.save();
        painter.setClipRect(QRect(QPoint(line, picture.top()), picture.bottomRight()));
        painter.drawImage(picture, mRight);
        painter.restore();
    }
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(line, picture.top(), line, picture.bottom());
}

void SplitImage::splitAt(int x)
{
    const QRect picture = pictureRect();
    if (picture.width() > 0)
        setSplit(double(x - picture.left()) / picture.width());
}

void SplitImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        splitAt(int(event->position().x()));
}

void SplitImage::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        splitAt(int(event->position().x()));
}

void SplitImage::keyPressEvent(QKeyEvent* event)
{
    // Left and Right step the right-hand frame; Shift with them moves the line.
    if (event->modifiers() == Qt::ShiftModifier && event->key() == Qt::Key_Left) {
        setSplit(mSplit - kKeyStep);
        return;
    }
    if (event->modifiers() == Qt::ShiftModifier && event->key() == Qt::Key_Right) {
        setSplit(mSplit + kKeyStep);
        return;
    }
    QWidget::keyPressEvent(event);
}
