#include "core/batch/manifest_reader.h"

#include "core/batch/manifest.h"

#include <QFile>

namespace {

Problem manifestProblem(const QString& path, const QString& what)
{
    return {QStringLiteral("Error:"), QStringLiteral("The batch manifest %1 cannot be read: %2").arg(path, what)};
}

} // namespace

std::vector<QStringList> csvRecords(const QByteArray& bytes)
{
    std::vector<QStringList> records;
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    bool fieldStarted = false;
    auto endField = [&] {
        fields << QString::fromUtf8(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        records.push_back(std::move(fields));
        fields.clear();
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < bytes.size() && bytes[i + 1] == '"')
                field += bytes[++i];
            else
                quoted = false;
        } else if (c == '"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            endRecord();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            // The CRLF ends the record at its LF.
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.isEmpty() || !fields.isEmpty())
        endRecord();
    return records;
}

QString spreadsheetText(const QString& cell)
{
    if (cell.size() > 1 && cell.front() == u'\'' && spreadsheetSafe(cell.mid(1)) == cell)
        return cell.mid(1);
    return cell;
}

ReadManifest parseManifest(const QByteArray& bytes, const QString& path)
{
    ReadManifest read;
    const std::vector<QStringList> records = csvRecords(bytes);
    if (records.empty() || records.front().size() < 3 || records.front()[0] != QLatin1String("frame")
        || records.front()[1] != QLatin1String("image") || records.front()[2] != QLatin1String("run_file")) {
        read.error = manifestProblem(path, QStringLiteral("it does not begin with \"frame,image,run_file\"."));
        return read;
    }
    QStringList columns = records.front().mid(3);
    const bool marked = !columns.isEmpty() && columns.back() == QString::fromLatin1(kImageColumn);
    if (marked)
        columns.removeLast();
    for (QString& column : columns)
        column = spreadsheetText(column);
    const qsizetype width = records.front().size();

    Manifest& manifest = read.manifest;
    manifest.columns = columns;
    for (size_t r = 1; r < records.size(); ++r) {
        const QStringList& record = records[r];
        // A blank line (a spreadsheet's trailing one) holds no frame.
        if (record.size() == 1 && record.front().isEmpty())
            continue;
        bool isNumber = false;
        const int32_t frame = record.front().toInt(&isNumber);
        if (!isNumber || frame < 0 || record.size() < width) {
            read.error = manifestProblem(path, QStringLiteral("row %1 is not a frame.").arg(r + 1));
            read.manifest = Manifest{};
            return read;
        }
        ManifestFrame row;
        row.frame = frame;
        row.image = spreadsheetText(record[1]);
        row.runFile = spreadsheetText(record[2]);
        for (qsizetype c = 0; c < columns.size(); ++c)
            row.values << spreadsheetText(record[3 + c]);
        if (marked)
            row.hasImage = record[width - 1] == QLatin1String("yes");
        manifest.frames.push_back(std::move(row));
    }
    return read;
}

ReadManifest readManifest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadManifest read;
        read.error = manifestProblem(path, file.errorString());
        return read;
    }
    return parseManifest(file.readAll(), path);
}
