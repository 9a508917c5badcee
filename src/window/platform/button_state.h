#pragma once
// Check box states by name: on 1, off 0, mixed -1. Qt numbers them
// differently (Checked 2, Unchecked 0, PartiallyChecked 1), so map by name.

#include "core/batch/batch_setup.h"

#include <QCheckBox>

inline CheckState buttonState(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked: return CheckOn;
    case Qt::Unchecked: return CheckOff;
    case Qt::PartiallyChecked: return CheckMixed;
    }
    return CheckOff;
}

inline void setButtonState(QCheckBox* box, CheckState state)
{
    if (state == CheckMixed)
        box->setTristate(true);
    box->setCheckState(state == CheckOn ? Qt::Checked : state == CheckOff ? Qt::Unchecked : Qt::PartiallyChecked);
}
