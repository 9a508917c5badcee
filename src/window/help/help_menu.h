#pragma once
// The plain parts of the Help menu: the About text, where the installed
// manual is, and whether the build's donation address is a real one.

#include <QString>
#include <QUrl>

// The About box's text: what kvbatch does, the Qt it runs on and the one it
// was built with, and the licences.
QString aboutText();

// The user's manual as installed beside the program
// (<prefix>/share/doc/kvbatch/docs/manual.md, for a program in <prefix>/bin),
// else `sourceManual`, the one of the source tree a build folder's program
// comes from; "" when neither exists.
QString manualPath(const QString& applicationDir, const QString& sourceManual);

// The donation page `text` names when it is a real address: http or https
// with a host, not one under the ".invalid" name kept for placeholders. An
// empty URL for anything else, and then the window offers no Donate.
QUrl donationAddress(const QString& text);

class Desktop;
class QWidget;

// Help > About kvbatch: version, Qt version, licence.
void showAbout(QWidget* window, Desktop& desktop);
// Help > kvbatch Manual: the user's manual in a window of kvbatch's own.
void openManual(QWidget* window, Desktop& desktop);
// Opens the donation page `page`, then says thank you where the platform
// can speak.
void donate(QWidget* window, Desktop& desktop, const QUrl& page);
