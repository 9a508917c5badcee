#include "core/batch/manifest.h"

#include "core/batch/batch_setup.h"
#include "core/batch/frame_task.h"
#include "core/batch/manifest_reader.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>

#include <optional>

namespace {

// Appends `field` to `row`, quoted when it holds a comma, a quote or a line
// break. A field without one, nearly every one, goes into the row's bytes
// as UTF-8 directly: a manifest of a hundred thousand rows makes no copy of
// each.
void appendCsvField(QByteArray& row, QStringView field)
{
    const bool plain = std::none_of(field.begin(), field.end(),
                                    [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
    if (!plain) {
        row += '"' + field.toUtf8().replace('"', "\"\"") + '"';
        return;
    }
    QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype before = row.size();
    row.resize(before + encoder.requiredSpace(field.size()));
    char* end = encoder.appendToBuffer(row.data() + before, field);
    row.resize(end - row.constData());
}

// The rows of a CSV file as csvRow writes them: each ends at a CRLF outside
// quotes, and keeps it.
QList<QByteArray> csvRows(const QByteArray& bytes)
{
    QList<QByteArray> rows;
    // A doubled quote flips this twice and so leaves it as it was, which is enough to tell a line
    // end inside a field from one that ends a row.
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
    // Bytes after the last CRLF still count as a row, one without a line end.
    if (start < bytes.size())
        rows << bytes.mid(start);
    return rows;
}

}  // namespace

QString spreadsheetSafe(const QString& field)
{
    // A number stays a number: "-0.250" is no formula.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The empty test comes first because front() needs a character. "-0.250" passes as a number,
    // while "-a" becomes "'-a".
    if (field.isEmpty() || !formulaStarts.contains(field.front()) || number.match(field).hasMatch())
        return field;
    return u'\'' + field;
}

QByteArray csvRow(const QStringList& fields)
{
    QByteArray row;
    row.reserve(64 * fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        appendCsvField(row, fields[i]);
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

QByteArray manifestRow(int32_t frameIndex, const QString& image, const QString& runFile, const QStringList& texts)
{
    QStringList fields{QString::number(frameIndex), spreadsheetSafe(image), spreadsheetSafe(runFile)};
    for (const QString& text : texts)
        fields << spreadsheetSafe(text);
    return csvRow(fields);
}

namespace {

// A row's frame number, when its first field is one.
std::optional<int32_t> rowFrame(const QByteArray& row)
{
    bool isFrame = false;
    const int32_t frame = row.left(row.indexOf(',')).toInt(&isFrame);
    return isFrame ? std::optional<int32_t>(frame) : std::nullopt;
}

// The row without its line end and, when `marked`, without its last field.
QByteArray withoutMark(const QByteArray& row, bool marked)
{
    QByteArray bare = row.chopped(row.endsWith("\r\n") ? 2 : 0);
    if (marked) {
        const qsizetype comma = bare.lastIndexOf(',');
        if (comma >= 0)
            bare.truncate(comma);
    }
    return bare;
}

// The manifest's bytes, read as the gallery reads them: never from what is
// no file. Null, with `error`, when it cannot be read.
QByteArray readWhole(const QString& path, QString* error)
{
    QByteArray bytes;
    if (const std::optional<Problem> problem = readManifestBytes(path, &bytes)) {
        if (error)
            *error = problem->message;
        return QByteArray();
    }
    // Read, even when empty.
    return bytes.isNull() ? QByteArray("") : bytes;
}

}  // namespace

bool markFramesWithImages(const QString& manifestPath, const BatchSetup& batch, QString* error, bool onlyWhenMarked)
{
    const QByteArray bytes = readWhole(manifestPath, error);
    if (bytes.isNull())
        return false;
    const QList<QByteArray> rows = csvRows(bytes);
    if (rows.isEmpty())
        return true;
    // Marked again after every run: frames made since have images now.
    const bool marked = rows.front().endsWith(',' + kImageColumn + "\r\n");
    if (onlyWhenMarked && !marked)
        return true;

    const QString folder = batch.outputFolder.value_or(QString());
    QByteArray written = withoutMark(rows.front(), marked) + ',' + kImageColumn + "\r\n";
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const std::optional<int32_t> frame = rowFrame(rows[i]);
        const bool present = frame && QFileInfo(joinPathComponent(folder, imageNameForIndex(batch, *frame))).isFile();
        written += withoutMark(rows[i], marked) + (present ? ",yes\r\n" : ",no\r\n");
    }
    if (written == bytes)
        return true;
    return writeFileAtomically(manifestPath, written, error);
}

bool mergeManifestRows(const QString& manifestPath, const std::map<int32_t, QByteArray>& rows, QString* error)
{
    const QByteArray bytes = readWhole(manifestPath, error);
    if (bytes.isNull())
        return false;
    const QList<QByteArray> old = csvRows(bytes);
    if (old.isEmpty())
        return true;
    const bool marked = old.front().endsWith(',' + kImageColumn + "\r\n");
    // Until the run ends and says otherwise, a frame made again has no image.
    const auto row = [marked](const QByteArray& fresh) { return marked ? fresh.chopped(2) + ",no\r\n" : fresh; };
    QByteArray merged = old.front();
    std::map<int32_t, QByteArray> left = rows;
    for (qsizetype i = 1; i < old.size(); ++i) {
        const std::optional<int32_t> frame = rowFrame(old[i]);
        const auto fresh = frame ? left.find(*frame) : left.end();
        if (fresh == left.end()) {
            merged += old[i];
            continue;
        }
        merged += row(fresh->second);
        left.erase(fresh);
    }
    // Frames the manifest did not list yet go after the others, in order.
    for (const auto& [frame, fresh] : left)
        merged += row(fresh);
    return writeFileAtomically(manifestPath, merged, error);
}
