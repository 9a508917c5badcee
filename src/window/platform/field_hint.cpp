/*
 * Reuses one label for successive notes: showing one replaces the text and restarts the timer, and
 * either that timer or a focus change hides it.
 */
#include "window/platform/field_hint.h"

#include <QApplication>

FieldHint::FieldHint(QWidget* window)
    : QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fieldHint"));
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setMargin(4);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    mHideTimer.setSingleShot(true);
    connect(&mHideTimer, &QTimer::timeout, this, &QWidget::hide);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible())
            hide();
    });
}

void FieldHint::showBelow(QWidget* field, const QString& text)
{
    setText(text);
    // The size must follow the new text before the label is shown, since no layout manages it.
    adjustSize();
    move(field->mapToGlobal(QPoint(0, field->height() + 2)));
    show();
    raise();
    mHideTimer.start(kShownMs);
}
