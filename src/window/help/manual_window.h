#pragma once
// The user's manual in a window of kvbatch's own: the Markdown rendered by
// Qt with its pictures, and beside it a contents list made from its
// headings. Shown by Help > kvbatch Manual, so the manual opens whether or
// not the desktop has a program for Markdown files.

#include <QString>
#include <QWidget>
#include <optional>

class Desktop;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

class ManualWindow final : public QWidget {
    Q_OBJECT

public:
    // The widest a picture is shown, in pixels; a wider one is scaled down.
    static constexpr int kPictureWidth = 720;

    explicit ManualWindow(Desktop& desktop, QWidget* parent = nullptr);

    // Reads the manual at `path` and shows it, its pictures from beside it.
    // On failure the message the alert gives, naming the file, and the
    // window is left as it was.
    std::optional<QString> load(const QString& path);

    QString path() const { return mPath; }
    // Scrolls the heading at contents entry `item` to the top.
    void showHeading(QTreeWidgetItem* item);

private:
    void fillContents();
    void fitPictures();
    // A link in the manual: a place in it is shown here, anything else is
    // handed to the desktop.
    void followLink(const QUrl& url);

    friend class TestManualWindow;

    Desktop& mDesktop;
    QString mPath;
    QTreeWidget* mContents = nullptr;
    QTextBrowser* mText = nullptr;
};
