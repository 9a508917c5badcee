#pragma once
// Check box states by name: on 1, off 0, mixed -1. Qt numbers them
// differently (Checked 2, Unchecked 0, PartiallyChecked 1), so map by name.

#include <QCheckBox>

enum ButtonState { OffState = 0, OnState = 1, MixedState = -1 };

inline int buttonState(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked: return OnState;
    case Qt::Unchecked: return OffState;
    case Qt::PartiallyChecked: return MixedState;
    }
    return OffState;
}
