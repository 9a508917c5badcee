#include "core/batch/manifest.h"

#include "core/batch/batch_setup.h"
#include "core/batch/frame_task.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QByteArray csvField(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n'))
        bytes = '"' + bytes.replace('"', "\"\"") + '"';
    return bytes;
}

// The rows of a CSV file as csvRow writes them: each ends at a CRLF outside
// quotes, and keeps it.
QList<QByteArray> csvRows(const QByteArray& bytes)
{
    QList<QByteArray> rows;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '"')
            quoted = !quoted;
        else if (!quoted && bytes[i] == '\n' && i > start && bytes[i - 1] == '\r') {
            rows << bytes.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < bytes.size())
        rows << bytes.mid(start);
    return rows;
}

} // namespace

QString spreadsheetSafe(const QString& field)
{
    // A number stays a number: "-0.250" is no formula.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (field.isEmpty() || !formulaStarts.contains(field.front()) || number.match(field).hasMatch())
        return field;
    return u'\'' + field;
}

QByteArray csvRow(const QStringList& fields)
{
    QByteArray row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += csvField(fields[i]);
    }
    row += "\r\n";
    return row;
}

QByteArray manifestHeader(const std::vector<ControlRecord>& records)
{
    QStringList fields{QStringLiteral("frame"), QStringLiteral("image"), QStringLiteral("run_file")};
    for (const ControlRecord& record : records) {
        if (record.isActive())
            fields << spreadsheetSafe(record.controlName.value_or(record.controlId));
    }
    return csvRow(fields);
}

QByteArray manifestRow(int32_t frameIndex, const QString& image, const QString& runFile,
                       const QStringList& texts)
{
    QStringList fields{QString::number(frameIndex), spreadsheetSafe(image), spreadsheetSafe(runFile)};
    for (const QString& text : texts)
        fields << spreadsheetSafe(text);
    return csvRow(fields);
}

bool markFramesWithImages(const QString& manifestPath, const BatchSetup& batch, QString* error)
{
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(manifestPath, file.errorString());
        return false;
    }
    const QList<QByteArray> rows = csvRows(file.readAll());
    file.close();
    if (rows.isEmpty())
        return true;
    // Marked by an earlier end (a retried cluster batch): its marks are
    // replaced, since frames may have got their image since.
    const bool marked = rows.front().endsWith(',' + kImageColumn + "\r\n");
    const auto unmarked = [marked](const QByteArray& row) {
        const QByteArray line = row.chopped(row.endsWith("\r\n") ? 2 : 0);
        return marked ? line.left(line.lastIndexOf(',')) : line;
    };

    const QString folder = batch.outputFolder.value_or(QString());
    QByteArray bytes = unmarked(rows.front()) + ',' + kImageColumn + "\r\n";
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QByteArray& row = rows[i];
        const qsizetype comma = row.indexOf(',');
        bool isFrame = false;
        const int32_t frame = row.left(comma).toInt(&isFrame);
        const bool present =
            isFrame && QFileInfo(joinPathComponent(folder, imageNameForIndex(batch, frame))).isFile();
        bytes += unmarked(row) + (present ? ",yes\r\n" : ",no\r\n");
    }
    return writeFileAtomically(manifestPath, bytes, error);
}
