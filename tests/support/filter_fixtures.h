#pragma once
// Filters made up in the tests of the filter loader: the core's and the
// window's tests build the same large filters and read positions the same
// way.

#include "core/filter/control_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The control ids of `records`, in their order.
QStringList idsOf(const std::vector<ControlRecord>& records);

// A filter past a megabyte, the size from which its controls are read while
// the parser's last checks walk the tree: `components`, then presets that
// make up the rest, `lastPreset` at their end, and the filter's name.
QByteArray largeFilter(const QByteArray& components, const QByteArray& lastPreset = "<P/>",
                       const QByteArray& root = "Filter");

// "line L, column C" of the first `marker` in `bytes`, counted here.
QString positionOf(const QByteArray& bytes, const QByteArray& marker);
