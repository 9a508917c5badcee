#include "core/batch/batch_setup.h"

QString checkText(CheckState state)
{
    switch (state) {
    case CheckOn: return QStringLiteral("true");
    case CheckOff: return QStringLiteral("false");
    default: return QStringLiteral("unknown");
    }
}

std::optional<int32_t> frameLimitForSuffixStyle(int suffixStyle)
{
    switch (suffixStyle) {
    case 0: return 999;
    case 1: return 9999;
    // Lettered frames run from a to y.
    case 2: return 25;
    // Six digits; the images go into a folder per thousand frames.
    case 3: return 999999;
    }
    return std::nullopt;
}

QString randomStateText(RandomState state)
{
    if (state.draws == 0)
        return QString::number(state.seed);
    return QStringLiteral("%1 after %2 draws").arg(state.seed).arg(state.draws);
}
