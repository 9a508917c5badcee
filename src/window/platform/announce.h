#pragma once
// Has a screen reader read a line out at once, whatever has the focus: the
// end of a run, which is otherwise only a label changing on a sheet.

class QWidget;

void announce(QWidget* line);
