#include "window/run/batch_end_line.h"

#include "window/platform/announce.h"

#include "core/filter/filter_nodes.h"

#include <QDir>

namespace {

constexpr char kResultsLink[] = "results";
constexpr char kFolderLink[] = "folder";
// A folder name of hundreds of characters would push Start off the window.
constexpr qsizetype kFolderNameLength = 60;

}  // namespace

BatchEndLine::BatchEndLine(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setAccessibleName(QStringLiteral("How the last batch ended"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Beside the buttons, a long failure wraps within their height rather
    // than widen the window.
    setWordWrap(true);
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QLatin1String(kResultsLink))
            emit resultsAsked(mFolder);
        else if (link == QLatin1String(kFolderLink))
            emit folderAsked(mFolder);
    });
}

void BatchEndLine::showEnd(const QString& how, const QString& folder, bool hasResults)
{
    mFolder = folder;
    const QString name = elidedText(QDir(folder).dirName(), kFolderNameLength);
    QString line = QStringLiteral("%1 in %2 — ").arg(how.toHtmlEscaped(), name.toHtmlEscaped());
    if (hasResults)
        line += QStringLiteral("<a href=\"%1\">Show Results</a> · ").arg(QLatin1String(kResultsLink));
    line += QStringLiteral("<a href=\"%1\">Show in Folder</a>").arg(QLatin1String(kFolderLink));
    setText(line);
    setToolTip(QDir::toNativeSeparators(folder));
    // A successful run's sheet just closes: the line is what says so.
    setAccessibleDescription(QStringLiteral("%1 in %2").arg(how, QDir::toNativeSeparators(folder)));
    announce(this);
}

void BatchEndLine::clearEnd()
{
    mFolder.clear();
    clear();
    setToolTip(QString());
}
