#include "core/filter/record_labels.h"

QString typeLabel(const ControlRecord& record)
{
    QString pattern;
    switch (record.controlType) {
    case Variation: pattern = QStringLiteral("[Variation] %1"); break;
    case Slider: pattern = QStringLiteral("[Slider] %1"); break;
    case IntSlider: pattern = QStringLiteral("[IntSlider] %1"); break;
    case Angle: pattern = QStringLiteral("[Angle] %1"); break;
    case Checkbox: pattern = QStringLiteral("[Checkbox] %1"); break;
    default: pattern = QStringLiteral("[Unknown] %1"); break;
    }
    const QString name = record.controlName ? *record.controlName
                                            : QStringLiteral("<%1>").arg(record.controlId);
    return pattern.arg(name);
}

std::optional<QString> modeLabel(const ControlRecord& record)
{
    QString pattern;
    if (record.popState == Random)
        pattern = QStringLiteral("[Random] %1 -> %2");
    else if (record.popState == Sweep && record.controlType == Checkbox)
        pattern = QStringLiteral("[Toggle] %1 -> %2");
    else if (record.popState == Sweep)
        pattern = QStringLiteral("[Sweep] %1 -> %2");
    else
        return std::nullopt;
    return pattern.arg(numberText(record.minValue), numberText(record.maxValue));
}
