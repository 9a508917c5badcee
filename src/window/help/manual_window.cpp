/*
 * Shows a Markdown file beside a tree of its headings. load() reads and checks the file, hands the
 * text to the browser, then has fitPictures() shrink wide pictures and fillContents() build the
 * tree from the same document. Each tree entry stores its heading's position in that document,
 * which showHeading() turns back into a scroll offset. The tree therefore has to be rebuilt
 * whenever the text is replaced. Clicked links go through followLink(), which scrolls or passes
 * them to the desktop.
 */
#include "window/help/manual_window.h"

#include "window/platform/desktop.h"
#include "window/platform/screen_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

// The block a contents entry stands for, by its position in the document.
constexpr int kBlockRole = Qt::UserRole;

}  // namespace

ManualWindow::ManualWindow(Desktop& desktop, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , mDesktop(desktop)
{
    setObjectName(QStringLiteral("manualWindow"));
    setWindowTitle(QStringLiteral("kvbatch Manual"));
    auto* splitter = new QSplitter(this);
    mContents = new QTreeWidget(splitter);
    mContents->setObjectName(QStringLiteral("manualContents"));
    mContents->setHeaderLabel(QStringLiteral("Contents"));
    mContents->header()->hide();
    mContents->setAccessibleName(QStringLiteral("Contents"));
    mText = new QTextBrowser(splitter);
    mText->setObjectName(QStringLiteral("manualText"));
    mText->setAccessibleName(QStringLiteral("kvbatch Manual"));
    // Links are followed here: a place in the manual is scrolled to, what
    // lies outside it goes to the desktop, never into this window.
    mText->setOpenLinks(false);
    splitter->addWidget(mContents);
    splitter->addWidget(mText);
    splitter->setStretchFactor(1, 1);
    // The 60 pixels over the widest picture leave room for margins and the scroll bar; 260 + 780
    // makes the 1040 asked for below.
    splitter->setSizes({260, kPictureWidth + 60});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    fitOnScreen(*this, QSize(1040, 720));

    // Closed as other documents are; F1 brings it back.
    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    // One click may send both signals, depending on the platform; showHeading() only sets a scroll
    // position, so a second run changes nothing.
    connect(mContents, &QTreeWidget::itemActivated, this, &ManualWindow::showHeading);
    connect(mContents, &QTreeWidget::itemClicked, this, &ManualWindow::showHeading);
    connect(mText, &QTextBrowser::anchorClicked, this, &ManualWindow::followLink);
}

// Everything that can fail comes before the first change to a member or to the text, which is what
// leaves the window as it was on failure.
std::optional<QString> ManualWindow::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The kvbatch manual %1 could not be read: %2.")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so a short result can only be told apart
    // here.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("The kvbatch manual %1 could not be read: %2.")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding happens in the conversion to QString. With `auto` it would not have run yet
    // when hasError() is asked.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return QStringLiteral("The kvbatch manual %1 is not UTF-8 text.").arg(QDir::toNativeSeparators(path));

    // Set before fitPictures(), which finds the pictures' folder from it.
    mPath = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(mPath).absolutePath();
    // Its pictures are named relative to the manual, as on any Markdown viewer.
    mText->setSearchPaths({folder});
    // The closing slash marks a folder: a link to other.md then resolves inside it, while without
    // the slash it would replace the folder's own name.
    mText->document()->setBaseUrl(QUrl::fromLocalFile(folder + u'/'));
    mText->setMarkdown(text);
    fitPictures();
    fillContents();
    return std::nullopt;
}

void ManualWindow::fitPictures()
{
    const QString folder = QFileInfo(mPath).absolutePath();
    for (QTextBlock block = mText->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            QTextImageFormat image = format.toImageFormat();
            // Asks for the size without decoding the picture. It is invalid for a file that is
            // missing or cannot be read, and such a picture is left alone.
            const QSize size = QImageReader(QDir(folder).filePath(image.name())).size();
            if (!size.isValid() || size.width() <= kPictureWidth)
                continue;
            image.setWidth(kPictureWidth);
            // Keeps the proportions: 1440 x 900 becomes 720 x 450.
            image.setHeight(qreal(size.height()) * kPictureWidth / size.width());
            QTextCursor cursor(mText->document());
            cursor.setPosition(fragment.fragment().position());
            cursor.setPosition(fragment.fragment().position() + fragment.fragment().length(), QTextCursor::KeepAnchor);
            // `image` began as a copy of the fragment's own format, so the name and other
            // properties survive. Only the format changes, not the text, so block positions stay
            // the same.
            cursor.setCharFormat(image);
        }
    }
}

void ManualWindow::fillContents()
{
    mContents->clear();
    // The entry of the nearest heading above each level, to hang deeper
    // headings under.
    QList<QTreeWidgetItem*> parents;
    for (QTextBlock block = mText->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level <= 0 || block.text().trimmed().isEmpty())
            continue;
        // parents[i] holds the last entry of level i + 1. Dropping those at this level or deeper
        // leaves only possible ancestors: a level 2 heading after a level 3 one cuts the list from
        // three to one.
        while (parents.size() >= level)
            parents.removeLast();
        QTreeWidgetItem* parent = nullptr;
        // Skips the null places left by missing levels, so the nearest real ancestor is taken;
        // with none, the entry goes to the top of the tree.
        for (auto it = parents.crbegin(); it != parents.crend() && !parent; ++it)
            parent = *it;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(mContents);
        item->setText(0, block.text().trimmed());
        item->setData(0, kBlockRole, block.position());
        // Fills the gap of skipped levels, so that the list is as long as the level once `item` is
        // added. Level 3 straight after level 1 gives {h1, null, h3}; a level 2 heading next still
        // lands under h1.
        while (parents.size() < level - 1)
            parents.append(nullptr);
        parents.append(item);
    }
    mContents->expandAll();
}

void ManualWindow::showHeading(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QTextBlock block = mText->document()->findBlock(item->data(0, kBlockRole).toInt());
    if (!block.isValid())
        return;
    const QRectF place = mText->document()->documentLayout()->blockBoundingRect(block);
    // The heading at the top, with the margin the document has above its first line.
    mText->verticalScrollBar()->setValue(int(place.top() - mText->document()->documentMargin()));
}

void ManualWindow::followLink(const QUrl& url)
{
    // Only a bare "#place" link counts as inside the manual. "other.md#place" has a path and goes
    // to the desktop, resolved against the manual's folder; an absolute URL passes through
    // resolved() unchanged.
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        mText->scrollToAnchor(url.fragment());
        return;
    }
    mDesktop.openOnDesktop(this, mText->document()->baseUrl().resolved(url));
}
