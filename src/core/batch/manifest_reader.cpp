#include "core/batch/manifest_reader.h"

#include "core/batch/manifest.h"
#include "core/platform/regular_file.h"

namespace {

// A manifest row is a frame's file names and varied values, a hundred
// bytes or so: this bound is more than two million frames, far past any
// batch, and still a size the gallery can hold in memory.
constexpr qint64 kLargestManifest = qint64(256) << 20;

Problem manifestProblem(const QString& path, const QString& what)
{
    return {QStringLiteral("Error:"), QStringLiteral("The batch manifest %1 cannot be read: %2").arg(path, what)};
}

}  // namespace

namespace {

// The records of a CSV text one at a time, each field made straight from
// its bytes: a manifest of 10 000 frames is read while the gallery opens.
class CsvScanner {
public:
    explicit CsvScanner(const QByteArray& bytes)
        : mAt(bytes.constData())
        , mEnd(bytes.constData() + bytes.size())
    {
    }

    // The next record's fields into `fields`; false when none is left.
    bool next(QStringList& fields)
    {
        fields.clear();
        if (mAt == mEnd)
            return false;
        for (;;) {
            fields << field();
            if (mAt == mEnd)
                return true;
            if (*mAt == ',') {
                ++mAt;
                // A comma at the very end still ends a field, an empty one.
                if (mAt == mEnd) {
                    fields << QString();
                    return true;
                }
                continue;
            }
            mAt += *mAt == '\r' ? 2 : 1;  // CRLF or LF
            return true;
        }
    }

private:
    bool endsRecord(const char* at) const { return *at == '\n' || (*at == '\r' && at + 1 != mEnd && at[1] == '\n'); }

    // One field, up to the comma or line end after it (or the end). Most
    // fields hold no quote and no lone CR: those are one span of bytes.
    QString field()
    {
        const char* at = mAt;
        while (at != mEnd && *at != ',' && *at != '"' && *at != '\r' && *at != '\n')
            ++at;
        if (at == mEnd || *at == ',' || endsRecord(at)) {
            const char* start = mAt;
            mAt = at;
            return at == start ? QString() : QString::fromUtf8(start, at - start);
        }
        // Quoted, doubled quotes, or a CR inside: byte by byte. A quote
        // opens a quoted part only where the field begins; an unterminated
        // one runs to the end of the bytes.
        QByteArray bytes;
        bool quoted = false;
        bool started = false;
        for (at = mAt; at != mEnd; ++at) {
            const char c = *at;
            if (quoted) {
                if (c != '"')
                    bytes += c;
                else if (at + 1 != mEnd && at[1] == '"')
                    bytes += *++at;
                else
                    quoted = false;
            } else if (c == '"' && !started) {
                quoted = true;
                started = true;
            } else if (c == ',' || endsRecord(at)) {
                break;
            } else {
                bytes += c;
                started = true;
            }
        }
        mAt = at;
        return QString::fromUtf8(bytes);
    }

    const char* mAt;
    const char* mEnd;
};

}  // namespace

std::vector<QStringList> csvRecords(const QByteArray& bytes)
{
    std::vector<QStringList> records;
    CsvScanner scanner(bytes);
    QStringList fields;
    while (scanner.next(fields))
        records.push_back(fields);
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
    CsvScanner scanner(bytes);
    QStringList header;
    if (!scanner.next(header) || header.size() < 3 || header[0] != QLatin1String("frame")
        || header[1] != QLatin1String("image") || header[2] != QLatin1String("run_file")) {
        read.error = manifestProblem(path, QStringLiteral("it does not begin with \"frame,image,run_file\"."));
        return read;
    }
    QStringList columns = header.mid(3);
    const bool marked = !columns.isEmpty() && columns.back() == QString::fromLatin1(kImageColumn);
    if (marked)
        columns.removeLast();
    for (QString& column : columns)
        column = spreadsheetText(column);
    const qsizetype width = header.size();

    Manifest& manifest = read.manifest;
    manifest.columns = columns;
    // A row for about every 40 bytes: fewer moves as the frames come in.
    manifest.frames.reserve(size_t(bytes.size() / 40));
    QStringList record;
    for (qsizetype line = 2; scanner.next(record); ++line) {
        // A blank line (a spreadsheet's trailing one) holds no frame.
        if (record.size() == 1 && record.front().isEmpty())
            continue;
        bool isNumber = false;
        const int32_t frame = record.front().toInt(&isNumber);
        if (!isNumber || frame < 0 || record.size() < width) {
            read.error = manifestProblem(path, QStringLiteral("row %1 is not a frame.").arg(line));
            read.manifest = Manifest{};
            return read;
        }
        ManifestFrame& row = manifest.frames.emplace_back();
        row.frame = frame;
        row.image = spreadsheetText(record[1]);
        row.runFile = spreadsheetText(record[2]);
        row.values.reserve(columns.size());
        for (qsizetype c = 0; c < columns.size(); ++c)
            row.values << spreadsheetText(record[3 + c]);
        if (marked)
            row.hasImage = record[width - 1] == QLatin1String("yes");
    }
    return read;
}

std::optional<Problem> readManifestBytes(const QString& path, QByteArray* bytes)
{
    RegularFileBytes read = readRegularFile(path, kLargestManifest, QStringLiteral("a manifest"));
    if (read.error)
        return Problem{QStringLiteral("Error:"), *read.error + u'.'};
    *bytes = std::move(read.bytes);
    return std::nullopt;
}

ReadManifest readManifest(const QString& path)
{
    QByteArray bytes;
    if (std::optional<Problem> problem = readManifestBytes(path, &bytes)) {
        ReadManifest read;
        read.error = std::move(problem);
        return read;
    }
    return parseManifest(bytes, path);
}
