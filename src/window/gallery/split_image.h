#pragma once
// Two frames' images as one: the left frame's left of a vertical line, the
// right frame's beyond it. Dragging the line (or clicking) moves it, so a
// difference can be looked at across the same spot of both.

#include <QImage>
#include <QWidget>

class SplitImage : public QWidget {
    Q_OBJECT
public:
    explicit SplitImage(QWidget* parent = nullptr);

    void setImages(const QImage& left, const QImage& right);
    // Where the line is, as a share of the picture's width from its left.
    double split() const { return mSplit; }
    void setSplit(double share);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The rectangle both images are drawn into, fitted to the widget.
    QRect pictureRect() const;
    void splitAt(int x);

    QImage mLeft;
    QImage mRight;
    double mSplit = 0.5;
};
