#pragma once
// The maximum a number field accepts. It is carried by the field, not
// enforced on each keystroke: the option fields check their own limits and
// beep (a QValidator would swallow the keystroke before that check runs).
// The range editors clamp a typed value to it when they pass it on.

#include <QLineEdit>
#include <QObject>
#include <optional>

class NumberFormatter : public QObject {
    Q_OBJECT
public:
    // Attaches a formatter to `field` (its child, so it lives as long).
    explicit NumberFormatter(QLineEdit* field);

    // The formatter attached to `field`, or null.
    static NumberFormatter* of(const QLineEdit* field);

    std::optional<double> maximum() const { return mMaximum; }
    void setMaximum(std::optional<double> maximum) { mMaximum = maximum; }

private:
    std::optional<double> mMaximum;
};
