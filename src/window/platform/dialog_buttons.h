#pragma once
// What a screen reader says of a question's OK and Cancel besides their
// names: what OK does, and that Cancel changes nothing.

class QDialogButtonBox;
class QString;

void describeDialogButtons(QDialogButtonBox& buttons, const QString& ok);
