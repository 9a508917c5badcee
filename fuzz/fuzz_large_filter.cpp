// A large filter is loaded along other paths than a small one: read in
// stretches and parsed in place, its Components read from its own bytes
// beside the parse, and only the stretches where a second attribute may
// start walked for a repeated one. Any bytes that end in their root's end
// tag are loaded as they are and again with a megabyte of white space before
// that tag: both loads must give the same controls, presets and name, or the
// same alert wherever it points before the white space.

#include "fuzz_window.h"

#include "core/filter/filter_loader.h"
#include "core/platform/xml_document.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QString writeFilter(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(fuzzScratchFolder()).filePath(name);
    QFile file(path);
    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
              "cannot write the filter file");
    return path;
}

// Where the root's end tag starts when `bytes` end with one, or -1.
qsizetype endTagAtTheEnd(const QByteArray& bytes)
{
    static const QRegularExpression endTag(QStringLiteral("</[A-Za-z_][A-Za-z0-9._:-]*\\s*>\\s*$"));
    const QRegularExpressionMatch match = endTag.match(QString::fromLatin1(bytes));
    return match.hasMatch() ? match.capturedStart() : -1;
}

// The "line L, column C" an alert points at, as a pair; none when it names
// no place.
std::optional<std::pair<int, int>> placeIn(const QString& message)
{
    static const QRegularExpression place(QStringLiteral("line (\\d+), column (\\d+)"));
    const QRegularExpressionMatch match = place.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair(match.captured(1).toInt(), match.captured(2).toInt());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Bytes read as UTF-16 or UTF-32 (a zero byte or a byte-order mark at
    // the start) would need their white space in that encoding.
    if (bytes.left(4).contains('\0') || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE"))
        return 0;
    const qsizetype at = endTagAtTheEnd(bytes);
    if (at < 0)
        return 0;
    const QByteArray large = bytes.left(at) + QByteArray(1 << 20, '\n') + bytes.mid(at);
    const LoadedFilter small = loadFilter(writeFilter(QStringLiteral("small.kvxml"), bytes));
    const LoadedFilter loaded = loadFilter(writeFilter(QStringLiteral("large.kvxml"), large));

    if (small.error) {
        const std::optional<std::pair<int, int>> place = placeIn(small.error->message);
        const std::optional<std::pair<int, int>> padding = placeIn(textPosition(bytes, at));
        if (place && *place >= *padding)
            return 0;
        fuzzCheck(loaded.error.has_value(), "a large filter loads where the same small one does not");
        fuzzCheck(loaded.error->message == small.error->message, "a large filter's alert is another");
        return 0;
    }
    fuzzCheck(!loaded.error, "a large filter does not load where the same small one does");
    fuzzCheck(loaded.controls == small.controls, "a large filter gives other controls");
    fuzzCheck(loaded.presetCount == small.presetCount && loaded.presetNames == small.presetNames,
              "a large filter gives other presets");
    fuzzCheck(loaded.hasInformation == small.hasInformation && loaded.name == small.name
                  && loaded.author == small.author,
              "a large filter gives another name or author");
    return 0;
}
