#pragma once
// The values of a row in List mode, read from the text the user typed:
// numbers written with a point whatever the user's language ("0.25", never
// "0,25", for the comma parts the values), separated by commas, white space
// or both.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

struct ValueList {
    std::vector<double> values;  // in the order typed; empty when the text is refused
    QString problem;             // why the text gives no list; empty when it gives one
};

// Every value must be a finite number, a check box's 0 or 1, a variation
// number a whole number; at least one
// is needed. How far a value may go beyond that is the editor's to say,
// as it is for a range.
ValueList readValueList(QStringView text, int32_t controlType);

// The values as the parameter table shows them, one for each frame as the
// engine gives it: "0.1, 0.25, 0.5", whole numbers for the integer types.
QString valueListLabel(const std::vector<double>& values, int32_t controlType);
