#pragma once
// The titles of the output format radio buttons, as the window's layout
// offers them and the control file carries them. A setup file may name only
// these, so a setup from elsewhere cannot put into the control file what no
// user could have chosen.

#include <QString>
#include <QStringList>

inline const QStringList kPngBitDepthTitles = {QStringLiteral("8"), QStringLiteral("16")};
inline const QStringList kPngCompressionTitles = {QStringLiteral("None"), QStringLiteral("Fast"),
                                                  QStringLiteral("Best")};
inline const QStringList kTifBitDepthTitles = {QStringLiteral("8"), QStringLiteral("16"), QStringLiteral("32")};
inline const QStringList kTifCompressionTitles = {QStringLiteral("None"), QStringLiteral("LZW"), QStringLiteral("ZIP")};
inline const QStringList kTgaBitDepthTitles = {QStringLiteral("24"), QStringLiteral("32")};
