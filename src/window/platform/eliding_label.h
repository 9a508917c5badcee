#pragma once
// A one-line label that keeps its whole text but paints what fits, with
// "…" in the middle where it had to leave some out, so both ends stay in
// view. Its width is the layout's to give: a long text neither widens the
// window nor gets cut without a sign.

#include <QLabel>

class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // What the label paints at its present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
