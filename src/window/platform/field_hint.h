#pragma once
// A short note that appears just below a field for a moment, such as the
// limit a refused keystroke ran into. A tool tip would not do: Qt hides
// tool tips on the very key release that follows the refused key press.

#include <QLabel>
#include <QTimer>

class FieldHint : public QLabel {
    Q_OBJECT
public:
    // A hint for the fields of `window`, which owns it.
    explicit FieldHint(QWidget* window);

    // Shows `text` below `field` and hides it again after a few seconds, or
    // at once when the field loses the focus.
    void showBelow(QWidget* field, const QString& text);

    static constexpr int kShownMs = 3000;

private:
    QTimer mHideTimer;
};
