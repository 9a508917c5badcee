/*
 * Turns a BatchSetup into indented JSON and back, and lays the stored records onto the controls of
 * a freshly loaded filter. setupFileBytes writes, leaving out records that say nothing beyond a
 * fresh one. readSetupFile passes one SetupReader through all sections; it holds the first fault,
 * so a setup is taken whole or refused. openSetupFile builds on that: it loads the filter, checks
 * the stored values against the control limits and only then applies them. changeRecord sends
 * edits of a single record through the same JSON form, so they meet the same checks as a file.
 */
#include "core/batch/setup_file.h"

#include "core/batch/format_titles.h"
#include "core/batch/option_limits.h"
#include "core/filter/filter_loader.h"
#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"
#include "core/platform/content_hash.h"
#include "core/platform/int_value.h"
#include "core/platform/xml_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The text the root's "format" key must hold. readSetupFile compares it before it looks at the
// version or any section.
const QString kFormatName = QStringLiteral("kvbatch-setup");
// The writer and the reader share this key, and the reader also uses it as the name in its
// messages.
const QString kSweepRuleKey = QStringLiteral("sweepRule");
const QString kParentsKey = QStringLiteral("parents");

// The names of the control types, in the file and in the parameter list's
// "[Slider] Amount".
constexpr struct {
    int32_t type;
    const char* name;
} kTypeNames[] = {
    {Slider, "Slider"}, {IntSlider, "IntSlider"}, {Angle, "Angle"}, {Checkbox, "Checkbox"}, {Variation, "Variation"},
};

}  // namespace

// Gives nothing for a type outside the table; recordObject then stores the bare number instead of
// a name.
std::optional<QString> controlTypeName(int32_t type)
{
    for (const auto& entry : kTypeNames) {
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    }
    return std::nullopt;
}

namespace {

// The match is exact, upper and lower case included. An empty name matches no entry, so a "type"
// that is absent or not a string, which toString turns into an empty text, is refused by
// readRecord.
std::optional<int32_t> typeNamed(const QString& name)
{
    for (const auto& entry : kTypeNames) {
        if (name == QLatin1String(entry.name))
            return entry.type;
    }
    return std::nullopt;
}

// The modes by their names in the file.
constexpr struct {
    int32_t mode;
    const char* name;
} kModeNames[] = {{Random, "Random"}, {Sweep, "Sweep"}, {List, "List"}, {Spread, "Spread"}, {Grid, "Grid"}};
// The most values a Grid row takes: a grid of more frames than the longest
// suffix names could not be rendered anyway.

std::optional<QString> modeName(int32_t mode)
{
    for (const auto& entry : kModeNames) {
        if (entry.mode == mode)
            return QString::fromLatin1(entry.name);
    }
    return std::nullopt;
}

}  // namespace

// This list decides which modes readRecord accepts for a type, and its order is the order of the
// choices in the message. A Checkbox gets Random, Sweep, List and Grid, a Variation only the first
// three of these. A new mode needs an entry both here and in kModeNames.
QStringList modeNamesOffered(int32_t type)
{
    QStringList names{QStringLiteral("Random"), QStringLiteral("Sweep")};
    if (type == Slider || type == IntSlider || type == Angle || type == Checkbox || type == Variation)
        names << QStringLiteral("List");
    if (type == Slider || type == IntSlider || type == Angle)
        names << QStringLiteral("Spread");
    if (type == Slider || type == IntSlider || type == Angle || type == Checkbox)
        names << QStringLiteral("Grid");
    return names;
}

namespace {

// The variation engine reads Slider and Angle ranges as doubles and every
// other type's as integers; the file keeps each in that kind.
bool hasDoubleRange(int32_t type)
{
    return type == Slider || type == Angle;
}

// The counterpart of SetupReader::rangeNumber: both ask hasDoubleRange, so a value is read back in
// the kind it was written in.
QJsonValue numberValue(int32_t type, const Number& number)
{
    if (hasDoubleRange(type))
        return toDouble(number);
    return toInt(number);
}

// An unset text is written as null rather than left out, because the reader takes an absent key as
// "keep the default" and only null as "no value".
QJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The record as a fresh load of the filter gives it, with this record's
// name and maximum: an IntSlider with a RangeMax starts with that as its To.
ControlRecord freshRecord(const ControlRecord& record)
{
    ControlRecord fresh = record.controlType == Variation ? generateVariationsSettings()
                                                          : makeControlRecord(record.controlType, record.controlId);
    // Carried over so that the comparison in setupFileBytes does not see them as settings: without
    // the name, for instance, each named record would differ from its fresh form and be stored.
    fresh.controlId = record.controlId;
    fresh.controlName = record.controlName;
    fresh.controlMax = record.controlMax;
    if (record.controlMax)
        fresh.maxValue = *record.controlMax;
    return fresh;
}

// One record as the file holds it. setupFileBytes compares two such objects to see whether a
// record needs storing, and changeRecord lays its changes over one, so a key written here has to
// be one readRecord takes back. A type or mode without a name goes in as its number, which
// readRecord refuses.
QJsonObject recordObject(const ControlRecord& record)
{
    const std::optional<QString> type = controlTypeName(record.controlType);
    QJsonObject object{
        {QStringLiteral("id"), record.controlId},
        {QStringLiteral("type"), type ? QJsonValue(*type) : QJsonValue(record.controlType)},
        {QStringLiteral("active"), record.isActive()},
        {QStringLiteral("from"), numberValue(record.controlType, record.minValue)},
        {QStringLiteral("to"), numberValue(record.controlType, record.maxValue)},
        {QStringLiteral("running"), numberValue(record.controlType, record.startValue)},
    };
    // The name only makes the file readable and the warning about a control
    // gone from the filter say what it was; the filter's own name wins.
    if (record.controlName)
        object[QStringLiteral("name")] = *record.controlName;
    if (const std::optional<QString> mode = modeName(record.popState))
        object[QStringLiteral("mode")] = *mode;
    else
        object[QStringLiteral("mode")] = record.popState;
    // Only a List row carries its values: the files of every other row stay
    // as they were before there was a List mode.
    if (record.popState == List)
        object[QStringLiteral("list")] = record.listText;
    // A check box's grid is always off, on.
    if (record.popState == Grid && record.controlType != Checkbox)
        object[QStringLiteral("steps")] = record.gridSteps;
    return object;
}

// Relative only when the filter sits in the setup's folder or below it, so
// the two can move together; anything else would be a path that breaks as
// soon as the setup moves.
QJsonValue filterPathValue(const std::optional<QString>& filterPath, const QString& setupFolder)
{
    // No filter chosen and an empty path are kept apart: the first becomes null, the second stays
    // an empty string.
    if (!filterPath)
        return QJsonValue::Null;
    if (filterPath->isEmpty())
        return *filterPath;
    const QString absolute = QDir::cleanPath(QFileInfo(*filterPath).absoluteFilePath());
    if (setupFolder.isEmpty())
        return absolute;
    const QString relative = QDir(setupFolder).relativeFilePath(absolute);
    // With the setup in /work/a, the filter /work/a/f/x.xml is stored as "f/x.xml", while
    // /work/b/x.xml would be "../b/x.xml" and is stored in full. Asking for "../" with its slash
    // keeps a file in the folder whose name merely begins with two dots relative.
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return absolute;
    return relative;
}

// The bytes of a regular file. Opened without blocking and checked on the
// open descriptor, so a pipe or device put at the path cannot stall us.
std::optional<QByteArray> readRegularFile(const QString& path, QString* error)
{
    // O_CLOEXEC keeps the descriptor from being passed on to a program started while the file is
    // open.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat status;
    // Opening a folder for reading succeeds, so this test is also what turns folders away. Asking
    // the descriptor rather than the path means the answer is about the very file that gets read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = QStringLiteral("it is not a file");
        close(fd);
        return std::nullopt;
    }
    QFile file;
    // The descriptor has to be closed by hand up to the point where this open succeeds. From then
    // on AutoCloseHandle leaves it to `file`, so the returns further down must not close it again.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll has no failure value of its own: an empty or short result may be an empty file or a
    // broken read, and only error() tells them apart.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// For the texts 8 and 16 this gives "8", "16" with the quotes; for no texts it gives an empty
// string.
QString quotedList(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QStringLiteral("\"%1\"").arg(text);
    return quoted.join(QStringLiteral(", "));
}

// Reads values out of the setup's JSON, keeping the first thing found wrong.
// Once something is wrong every further read is skipped, so the setup is
// refused for that one reason. An absent key leaves the value as it was:
// the BatchSetup default.
class SetupReader {
public:
    // Holds a message exactly when failed() is true, so it may be dereferenced only after a
    // failure.
    const std::optional<QString>& error() const { return mError; }
    bool failed() const { return mError.has_value(); }
    // Later messages are dropped in favour of the first. It returns nothing, which lets the void
    // readers below leave with `return fail(...)`.
    void fail(const QString& what)
    {
        if (!mError)
            mError = what;
    }

    // Gives an empty object when the key is absent, has the wrong kind or an earlier read has
    // failed. Callers can therefore read on without asking: each key of an empty object is absent
    // and leaves its value alone.
    QJsonObject object(const QJsonObject& parent, const QString& key, const QString& name)
    {
        const QJsonValue value = parent.value(key);
        if (failed() || value.isUndefined())
            return {};
        if (!value.isObject())
            fail(QStringLiteral("%1 must be an object").arg(name));
        return value.toObject();
    }

    // Works as object() does: an absent key or a fault gives an empty array, over which the
    // callers' loops do not run.
    QJsonArray array(const QJsonObject& parent, const QString& key, const QString& name)
    {
        const QJsonValue value = parent.value(key);
        if (failed() || value.isUndefined())
            return {};
        if (!value.isArray())
            fail(QStringLiteral("%1 must be an array").arg(name));
        return value.toArray();
    }

    // A null is refused here as not being a string; keys that may be null go through optionalText.
    void text(const QJsonObject& object, const QString& key, const QString& name, QString& out)
    {
        const QJsonValue value = object.value(key);
        if (failed() || value.isUndefined())
            return;
        if (!value.isString())
            return fail(QStringLiteral("%1 must be a string").arg(name));
        out = value.toString();
    }

    void optionalText(const QJsonObject& object, const QString& key, const QString& name, std::optional<QString>& out)
    {
        const QJsonValue value = object.value(key);
        if (failed() || value.isUndefined())
            return;
        // Null is an answer of its own: it clears a value that `out` may already hold, where an
        // absent key would have left it.
        if (value.isNull()) {
            out.reset();
            return;
        }
        if (!value.isString())
            return fail(QStringLiteral("%1 must be a string or null").arg(name));
        out = value.toString();
    }

    void flag(const QJsonObject& object, const QString& key, const QString& name, bool& out)
    {
        const QJsonValue value = object.value(key);
        if (failed() || value.isUndefined())
            return;
        if (!value.isBool())
            return fail(QStringLiteral("%1 must be true or false").arg(name));
        out = value.toBool();
    }

    // Compares with the text checkText gives for each state, the same function the writer uses.
    // The JSON literals true and false are not strings and so are refused.
    void checkState(const QJsonObject& object, const QString& key, const QString& name, CheckState& out)
    {
        const QJsonValue value = object.value(key);
        if (failed() || value.isUndefined())
            return;
        for (CheckState state : {CheckOn, CheckOff, CheckMixed}) {
            if (value == checkText(state)) {
                out = state;
                return;
            }
        }
        fail(QStringLiteral("%1 must be \"true\", \"false\" or \"unknown\"").arg(name));
    }

    // Reads a text that has to be one of `titles`. The check also runs when the key is absent, on
    // the value `out` came with, so that starting value must itself be among the titles. `out` is
    // written only after the check has passed.
    void title(const QJsonObject& object, const QString& key, const QString& name, const QStringList& titles,
               QString& out)
    {
        QString text = out;
        // The local variable `text` hides the method of the same name, hence the `this->`.
        this->text(object, key, name, text);
        if (failed())
            return;
        if (!titles.contains(text))
            return fail(QStringLiteral("%1 must be one of %2").arg(name, quotedList(titles)));
        out = text;
    }

    void number(const QJsonObject& object, const QString& key, const QString& name, double& out)
    {
        const QJsonValue value = object.value(key);
        if (failed() || value.isUndefined())
            return;
        // isDouble holds for any JSON number, so 7 is accepted here and becomes 7.0.
        if (!value.isDouble())
            return fail(QStringLiteral("%1 must be a number").arg(name));
        out = value.toDouble();
    }

    // Reads an integer from `minimum` to `maximum`, both included. The range must fit into T,
    // since the last line casts to T with no further check; callers pass bounds of the type they
    // read into or narrower ones.
    template <typename T>
    void wholeNumber(const QJsonObject& object, const QString& key, const QString& name, int64_t minimum,
                     int64_t maximum, T& out)
    {
        const QJsonValue value = object.value(key);
        if (failed() || value.isUndefined())
            return;
        // Beyond ±2^63 toInteger has no answer; those are out of every range.
        const double real = value.toDouble();
        if (!value.isDouble() || std::trunc(real) != real || std::abs(real) >= 9.2e18)
            return fail(QStringLiteral("%1 must be a whole number").arg(name));
        const int64_t whole = value.toInteger();
        if (whole < minimum || whole > maximum)
            return fail(QStringLiteral("%1 must be from %2 to %3").arg(name).arg(minimum).arg(maximum));
        out = T(whole);
    }

    // Reads one end of a range or a running value into a local of the type's own kind and then
    // assigns it back, so `out` keeps its value when the key is absent. 2.5 is accepted for a
    // Slider and refused for an IntSlider, whose numbers must be whole and fit into 32 bits.
    void rangeNumber(const QJsonObject& object, const QString& key, const QString& name, int32_t type, Number& out)
    {
        if (hasDoubleRange(type)) {
            double real = toDouble(out);
            number(object, key, name, real);
            out = real;
        } else {
            int32_t whole = toInt(out);
            wholeNumber(object, key, name, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                        whole);
            out = whole;
        }
    }

private:
    std::optional<QString> mError;
};

// Builds a record from one JSON object. `name` is how messages refer to it: with "records[2]" a
// bad lower end is reported as "records[2].from". Id and type come first, because the defaults,
// the modes allowed and the kind of the numbers all hang on the type. Whenever it returns nothing
// the reader holds a message, and changeRecord relies on that.
std::optional<ControlRecord> readRecord(SetupReader& reader, const QJsonValue& value, const QString& name)
{
    if (!value.isObject()) {
        reader.fail(QStringLiteral("%1 must be an object").arg(name));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto field = [&name](const char* key) { return QStringLiteral("%1.%2").arg(name, QLatin1String(key)); };

    // Checked by hand because there is no default to fall back on: SetupReader::text would pass
    // over an absent id without a word.
    if (!object.value(QStringLiteral("id")).isString()) {
        reader.fail(QStringLiteral("%1 must be a string").arg(field("id")));
        return std::nullopt;
    }
    const QString id = object.value(QStringLiteral("id")).toString();
    const std::optional<int32_t> type = typeNamed(object.value(QStringLiteral("type")).toString());
    if (!type) {
        QStringList names;
        for (const auto& entry : kTypeNames)
            names << QString::fromLatin1(entry.name);
        reader.fail(QStringLiteral("%1 must be one of %2").arg(field("type"), quotedList(names)));
        return std::nullopt;
    }

    // What a fresh load gives stands for every key the file leaves out.
    ControlRecord record = freshRecord(makeControlRecord(*type, id));
    // Read into a separate variable, so that an absent or null name leaves the record's own name
    // as it is.
    std::optional<QString> controlName;
    reader.optionalText(object, QStringLiteral("name"), field("name"), controlName);
    if (controlName)
        record.controlName = controlName;

    // The file says true or false while the record keeps 1 or 0, so the value goes through a bool
    // in both directions.
    bool active = record.isActive();
    reader.flag(object, QStringLiteral("active"), field("active"), active);
    record.active = active ? 1 : 0;

    const QJsonValue mode = object.value(QStringLiteral("mode"));
    // Without the key the record keeps the mode a fresh one has.
    if (!mode.isUndefined()) {
        const QStringList offered = modeNamesOffered(*type);
        // Checked against the modes of this type and not against all of kModeNames: Spread is a
        // known mode, yet a Checkbox asking for it is refused.
        if (!mode.isString() || !offered.contains(mode.toString())) {
            QStringList quoted;
            for (const QString& name : offered)
                quoted << QStringLiteral("\"%1\"").arg(name);
            // Joins the last choice with "or" and the others with commas: for a Checkbox the
            // message reads "Random", "Sweep", "List" or "Grid".
            const QString choices = quoted.size() == 2 ? quoted.join(QStringLiteral(" or "))
                                                       : quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", "))
                                                             + QStringLiteral(" or ") + quoted.last();
            // A mode stored by number is one a later kvbatch added.
            if (mode.isDouble())
                reader.fail(QStringLiteral("%1 %2 is not a mode this kvbatch knows: it must be %3")
                                .arg(field("mode"), QString::number(mode.toDouble()), choices));
            else
                reader.fail(QStringLiteral("%1 must be %2").arg(field("mode"), choices));
        } else {
            // Each name modeNamesOffered can give is also in kModeNames, so one entry is bound to
            // match here.
            for (const auto& entry : kModeNames) {
                if (mode.toString() == QLatin1String(entry.name))
                    record.popState = entry.mode;
            }
        }
    }
    // What a row's file says only in its own mode is read only then, so the
    // row reads back as it is written.
    if (record.popState == List)
        reader.text(object, QStringLiteral("list"), field("list"), record.listText);
    // The numbers are parsed only to find a fault. The record keeps the text, and outsideLimits
    // parses it again once the control's limits are known.
    if (!reader.failed() && record.popState == List) {
        const ValueList list = readValueList(record.listText, *type);
        if (!list.problem.isEmpty())
            reader.fail(QStringLiteral("%1 must be numbers separated by commas: %2").arg(field("list"), list.problem));
    }
    // A "steps" key on a row of another mode, or on a check box, is passed over without being
    // checked.
    if (record.popState == Grid && *type != Checkbox)
        reader.wholeNumber(object, QStringLiteral("steps"), field("steps"), 1, kGridStepsMax, record.gridSteps);

    reader.rangeNumber(object, QStringLiteral("from"), field("from"), *type, record.minValue);
    reader.rangeNumber(object, QStringLiteral("to"), field("to"), *type, record.maxValue);
    reader.rangeNumber(object, QStringLiteral("running"), field("running"), *type, record.startValue);
    // The ends are compared only after all three numbers have been read without a fault, so that a
    // value of the wrong kind is reported as such and not as a range in the wrong order.
    if (reader.failed())
        return std::nullopt;
    // Equal ends are refused as well: 5 to 5 fails, 5 to 6 passes. Since either end may be missing
    // from the file, a lone "from" is compared with the fresh record's upper end.
    if (!(toDouble(record.minValue) < toDouble(record.maxValue))) {
        reader.fail(QStringLiteral("%1 must be below %2").arg(field("from"), field("to")));
        return std::nullopt;
    }
    return record;
}

// Reads the frame settings. The suffix style has to come before the count, because the highest
// count allowed depends on it.
void readFrames(SetupReader& reader, const QJsonObject& frames, BatchSetup& setup)
{
    reader.wholeNumber(frames, QStringLiteral("suffixStyle"), QStringLiteral("frames.suffixStyle"), 0, 3,
                       setup.suffixStyle);
    // Without this return the limit below would be worked out from a style that has just been
    // refused.
    if (reader.failed())
        return;
    // A style outside 0 to 2 was refused just above, so there is a limit.
    const int32_t limit = frameLimitForSuffixStyle(setup.suffixStyle).value_or(1);
    reader.wholeNumber(frames, QStringLiteral("count"), QStringLiteral("frames.count"), 1, limit, setup.frameCount);

    // Width and height go through the same checks, width first. They are kept as texts, so the
    // limits apply both to the number of characters and to the number they spell.
    for (auto [key, out] : {std::pair{"width", &setup.width}, std::pair{"height", &setup.height}}) {
        const QString name = QStringLiteral("frames.%1").arg(QLatin1String(key));
        reader.text(frames, QLatin1String(key), name, *out);
        if (reader.failed())
            return;
        if (out->size() > kMaxImageSizeLength)
            return reader.fail(QStringLiteral("%1 must be at most %2 characters").arg(name).arg(kMaxImageSizeLength));
        if (intValue(*out) > kMaxImageSize)
            return reader.fail(QStringLiteral("%1 must be at most %2").arg(name).arg(kMaxImageSize));
        // The two checks before this one have dealt with texts that are too long or too large;
        // whatever imageSizeAccepted still turns down is reported as being below 1.
        if (!imageSizeAccepted(*out))
            return reader.fail(QStringLiteral("%1 must be at least 1").arg(name));
    }

    reader.text(frames, QStringLiteral("prefix"), QStringLiteral("frames.prefix"), setup.prefix);
    if (reader.failed())
        return;
    if (setup.prefix.size() > kMaxPrefixLength)
        return reader.fail(QStringLiteral("frames.prefix must be at most %1 characters").arg(kMaxPrefixLength));
    // The images are named "<output folder>/<prefix><suffix>"; a slash in
    // the prefix, as in "../x" or "/tmp/x", would put them somewhere else.
    if (setup.prefix.contains(u'/'))
        return reader.fail(
            QStringLiteral("frames.prefix must not contain \"/\": the images must stay in the output folder"));
    // A line break or a NUL would cut the name short or split it in the
    // control file, the manifest and the tool's log.
    if (const std::optional<QChar> control = controlCharacterIn(setup.prefix)) {
        // Spells the character the usual way: a line feed is 10, in base 16 "a", which becomes "A"
        // and is filled up to "000A".
        const QString code = QString::number(control->unicode(), 16).toUpper().rightJustified(4, u'0');
        reader.fail(QStringLiteral("frames.prefix must not contain control characters (it holds U+%1)").arg(code));
    }
}

// Reads the options of each format, whichever one `format` selects, so a user who switches formats
// after opening a setup finds the other settings as they were saved.
void readOutput(SetupReader& reader, const QJsonObject& output, FormatOptions& format)
{
    reader.wholeNumber(output, QStringLiteral("format"), QStringLiteral("output.format"), 0, 3, format.formatIndex);

    const QJsonObject jpeg = reader.object(output, QStringLiteral("jpeg"), QStringLiteral("output.jpeg"));
    reader.text(jpeg, QStringLiteral("quality"), QStringLiteral("output.jpeg.quality"), format.jpegQuality);
    reader.checkState(jpeg, QStringLiteral("fullPrecision"), QStringLiteral("output.jpeg.fullPrecision"),
                      format.jpegFullPrecision);

    const QJsonObject png = reader.object(output, QStringLiteral("png"), QStringLiteral("output.png"));
    reader.title(png, QStringLiteral("bitDepth"), QStringLiteral("output.png.bitDepth"), kPngBitDepthTitles,
                 format.pngBitDepth);
    reader.checkState(png, QStringLiteral("transparency"), QStringLiteral("output.png.transparency"),
                      format.pngTransparency);
    reader.title(png, QStringLiteral("compression"), QStringLiteral("output.png.compression"), kPngCompressionTitles,
                 format.pngCompression);

    const QJsonObject tif = reader.object(output, QStringLiteral("tif"), QStringLiteral("output.tif"));
    reader.title(tif, QStringLiteral("bitDepth"), QStringLiteral("output.tif.bitDepth"), kTifBitDepthTitles,
                 format.tifBitDepth);
    reader.checkState(tif, QStringLiteral("transparency"), QStringLiteral("output.tif.transparency"),
                      format.tifTransparency);
    reader.checkState(tif, QStringLiteral("floatFormat"), QStringLiteral("output.tif.floatFormat"),
                      format.tifFloatFormat);
    reader.title(tif, QStringLiteral("compression"), QStringLiteral("output.tif.compression"), kTifCompressionTitles,
                 format.tifCompression);

    const QJsonObject tga = reader.object(output, QStringLiteral("tga"), QStringLiteral("output.tga"));
    reader.title(tga, QStringLiteral("bitDepth"), QStringLiteral("output.tga.bitDepth"), kTgaBitDepthTitles,
                 format.tgaBitDepth);
    reader.checkState(tga, QStringLiteral("transparency"), QStringLiteral("output.tga.transparency"),
                      format.tgaTransparency);
    reader.checkState(tga, QStringLiteral("flipRowOrder"), QStringLiteral("output.tga.flipRowOrder"),
                      format.tgaFlipRowOrder);
}

// Takes the three texts checkText writes, so a box in the mixed state comes back mixed and is not
// forced to on or off.
void readRender(SetupReader& reader, const QJsonObject& render, RenderOptions& options)
{
    reader.checkState(render, QStringLiteral("multithreading"), QStringLiteral("render.multithreading"),
                      options.multithreading);
    reader.checkState(render, QStringLiteral("dither"), QStringLiteral("render.dither"), options.dither);
    reader.checkState(render, QStringLiteral("progressive"), QStringLiteral("render.progressive"), options.progressive);
    reader.checkState(render, QStringLiteral("antiAlias"), QStringLiteral("render.antiAlias"), options.antiAlias);
    reader.checkState(render, QStringLiteral("normalMapFlipY"), QStringLiteral("render.normalMapFlipY"),
                      options.normalMapFlipY);
}

void readRandom(SetupReader& reader, const QJsonObject& random, BatchSetup& setup)
{
    // Kept in 64 bits like the bounds wholeNumber takes; the largest seed, 4294967295, does not
    // fit into a signed 32-bit number.
    constexpr int64_t kSeedMax = std::numeric_limits<uint32_t>::max();
    // Three cases: null clears the fixed seed, a number sets it, and an absent key leaves it. An
    // absent key gives an undefined value, for which isNull is false, so that case lands in the
    // else branch.
    if (random.value(QStringLiteral("fixedSeed")).isNull()) {
        setup.fixedSeed.reset();
    } else {
        uint32_t seed = 0;
        reader.wholeNumber(random, QStringLiteral("fixedSeed"), QStringLiteral("random.fixedSeed"), 0, kSeedMax, seed);
        // The contains test is needed because wholeNumber leaves `seed` at 0 when there is no key,
        // and 0 is itself a valid fixed seed.
        if (!reader.failed() && random.contains(QStringLiteral("fixedSeed")))
            setup.fixedSeed = seed;
    }
    reader.wholeNumber(random, QStringLiteral("seed"), QStringLiteral("random.seed"), 0, kSeedMax, setup.random.seed);
    reader.wholeNumber(random, QStringLiteral("draws"), QStringLiteral("random.draws"), 0,
                       std::numeric_limits<int64_t>::max(), setup.random.draws);
}

// setupFileBytes calls this only when the settings differ from the default ones. All keys but
// "jobs" are then written, those still at their default included.
QJsonObject clusterObject(const ClusterSettings& cluster)
{
    QJsonObject object{
        {QStringLiteral("renderOn"),
         cluster.renderOn == RenderOn::Slurm ? QStringLiteral("slurm") : QStringLiteral("local")},
        {QStringLiteral("partition"), cluster.partition},
        {QStringLiteral("framesPerTask"), cluster.framesPerTask},
        {QStringLiteral("maxRunning"), cluster.maxRunning},
        {QStringLiteral("timeLimit"), cluster.timeLimit},
        {QStringLiteral("cpusPerTask"), cluster.cpusPerTask},
        {QStringLiteral("memory"), cluster.memory},
        {QStringLiteral("account"), cluster.account},
        {QStringLiteral("qos"), cluster.qos},
        {QStringLiteral("extraArguments"), cluster.extraArguments},
    };
    // Only when it says more than one: a setup saved before it was kept
    // keeps the bytes it had.
    if (cluster.jobs != 1)
        object.insert(QStringLiteral("jobs"), cluster.jobs);
    return object;
}

// A value that goes into one scheduler argument: a line break would end
// the argument in the job script's header.
void singleLine(SetupReader& reader, const QString& name, const QString& text)
{
    if (!reader.failed() && (text.contains(u'\n') || text.contains(u'\r')))
        reader.fail(QStringLiteral("%1 must be one line").arg(name));
}

// Reads the parent batches, naming faults by their place, such as "parents[0].frames[2]". On a
// fault `out` may be left with entries read only in part; readSetupFile then throws the whole
// setup away, so the list must not be used without asking the reader.
void readParents(SetupReader& reader, const QJsonArray& parents, std::vector<ParentBatch>& out)
{
    for (qsizetype i = 0; i < parents.size() && !reader.failed(); ++i) {
        const QString name = QStringLiteral("parents[%1]").arg(i);
        if (!parents[i].isObject())
            return reader.fail(QStringLiteral("%1 must be an object").arg(name));
        const QJsonObject object = parents[i].toObject();
        ParentBatch parent;
        reader.text(object, QStringLiteral("manifest"), name + QStringLiteral(".manifest"), parent.manifest);
        const QJsonArray frames = reader.array(object, QStringLiteral("frames"), name + QStringLiteral(".frames"));
        for (qsizetype f = 0; f < frames.size() && !reader.failed(); ++f) {
            // wholeNumber reads a value by its key, so each array element is wrapped in an object
            // with a single key. The name passed along still points at the element's place in the
            // array.
            const QJsonObject holder{{QStringLiteral("frame"), frames[f]}};
            int32_t frame = 0;
            reader.wholeNumber(holder, QStringLiteral("frame"), QStringLiteral("%1.frames[%2]").arg(name).arg(f), 0,
                               std::numeric_limits<int32_t>::max(), frame);
            parent.frames.push_back(frame);
        }
        out.push_back(std::move(parent));
    }
}

void readCluster(SetupReader& reader, const QJsonObject& object, ClusterSettings& cluster)
{
    // The enum goes through its text so that title() can check the choice. Starting from the
    // present value means that an absent key turns back into the same setting.
    QString renderOn = cluster.renderOn == RenderOn::Slurm ? QStringLiteral("slurm") : QStringLiteral("local");
    reader.title(object, QStringLiteral("renderOn"), QStringLiteral("cluster.renderOn"),
                 {QStringLiteral("local"), QStringLiteral("slurm")}, renderOn);
    cluster.renderOn = renderOn == QLatin1String("slurm") ? RenderOn::Slurm : RenderOn::ThisComputer;
    const std::pair<const char*, QString*> texts[] = {
        {"partition", &cluster.partition},
        {"timeLimit", &cluster.timeLimit},
        {"memory", &cluster.memory},
        {"account", &cluster.account},
        {"qos", &cluster.qos},
        {"extraArguments", &cluster.extraArguments},
    };
    // Each of these texts must stay on one line. A new text that ends up in a scheduler argument
    // belongs in the table above, where it gets the singleLine check along with the reading.
    for (const auto& [key, out] : texts) {
        const QString name = QStringLiteral("cluster.") + QLatin1String(key);
        reader.text(object, QLatin1String(key), name, *out);
        singleLine(reader, name, *out);
    }
    reader.wholeNumber(object, QStringLiteral("framesPerTask"), QStringLiteral("cluster.framesPerTask"), 1,
                       kClusterFramesPerTaskMax, cluster.framesPerTask);
    // The lower bound is 0 here, whereas the other counts of this section start at 1.
    reader.wholeNumber(object, QStringLiteral("maxRunning"), QStringLiteral("cluster.maxRunning"), 0,
                       kClusterMaxRunningMax, cluster.maxRunning);
    reader.wholeNumber(object, QStringLiteral("cpusPerTask"), QStringLiteral("cluster.cpusPerTask"), 1, kClusterCpusMax,
                       cluster.cpusPerTask);
    reader.wholeNumber(object, QStringLiteral("jobs"), QStringLiteral("cluster.jobs"), 1, kLocalJobsMax, cluster.jobs);
}

// For each stored record, the index of the loaded record it goes to: the
// n-th stored record of an id and type to the n-th loaded one; none once
// the loaded ones of its id and type are taken.
std::vector<std::optional<size_t>> storedRecordTargets(const std::vector<ControlRecord>& loaded,
                                                       const std::vector<ControlRecord>& stored)
{
    // For each control id and type: the loaded records carrying it, in list
    // order, and how many of them stored records have taken so far.
    struct Matches {
        // Indices into the list of loaded records, ascending because they are collected in list
        // order.
        std::vector<size_t> loaded;
        size_t taken = 0;
    };
    // Type and id together form the key, so a stored Slider does not go to a Checkbox that happens
    // to carry the same id.
    std::map<std::pair<int32_t, QString>, Matches> matches;
    for (size_t i = 0; i < loaded.size(); ++i)
        matches[{loaded[i].controlType, loaded[i].controlId}].loaded.push_back(i);

    std::vector<std::optional<size_t>> targets;
    // Adds one entry per stored record, so the result can be indexed in step with `stored`. With
    // loaded records of one id and type at 0 and 3, three stored ones get 0, 3 and nothing. As
    // `taken` only grows, no loaded record is given out twice.
    for (const ControlRecord& record : stored) {
        const auto found = matches.find({record.controlType, record.controlId});
        if (found == matches.end() || found->second.taken == found->second.loaded.size())
            targets.emplace_back();
        else
            targets.emplace_back(found->second.loaded[found->second.taken++]);
    }
    return targets;
}

// What of `stored` the range editors of `control`, its row in the filter as
// loaded, would not take: "Amplitude: From 7 is outside the control's
// limits 0 to 1"; empty when it all fits. Only with the filter loaded is an
// IntSlider's RangeMax known. A List row's running value is the place of
// its next value in the list.
QString outsideLimits(const ControlRecord& stored, const ControlRecord& control)
{
    // Plain names, not a structured binding: the lambda below takes them,
    // which clang before 16 does not allow of a binding.
    const std::pair<double, double> limits = controlLimits(control);
    // The limits come from the loaded control and not from the stored record, which does not know
    // the control's maximum.
    const double lowest = limits.first;
    const double highest = limits.second;
    const QString name = recordName(control);
    // Both limits count as inside: with limits 0 to 1 the value 1 passes and 1.5 is reported.
    const auto outside = [&](const QString& what, double value) {
        if (value >= lowest && value <= highest)
            return QString();
        return QStringLiteral("%1: %2 %3 is outside the control's limits %4 to %5")
            .arg(name, what, shortestNumberText(value), shortestNumberText(lowest), shortestNumberText(highest));
    };
    // From, To and then the running value or the list values are checked in that order, and the
    // first one outside decides the message.
    QString problem = outside(QStringLiteral("From"), toDouble(stored.minValue));
    if (problem.isEmpty())
        problem = outside(QStringLiteral("To"), toDouble(stored.maxValue));
    if (stored.popState != List) {
        if (problem.isEmpty())
            problem = outside(QStringLiteral("running value"), toDouble(stored.startValue));
        return problem;
    }
    const std::vector<double> values = readValueList(stored.listText, stored.controlType).values;
    for (size_t i = 0; i < values.size() && problem.isEmpty(); ++i)
        problem = outside(QStringLiteral("List value"), values[i]);
    // In a List row this number is an index and is not compared with the control's limits. For the
    // list 10, 20, 30 the places 0, 1 and 2 pass, while 3, -1 and 1.5 are refused.
    const double place = toDouble(stored.startValue);
    if (problem.isEmpty() && (std::trunc(place) != place || place < 0 || place >= double(values.size()))) {
        problem = QStringLiteral("%1: running value %2 is not one of the list's places 0 to %3")
                      .arg(name, shortestNumberText(place), QString::number(values.size() - 1));
    }
    return problem;
}

// `what` is set into a sentence after a colon, so callers pass a clause in lower case without a
// full stop. Both texts go into a single arg call, which keeps a "%2" inside the path from being
// taken for a placeholder.
Problem setupProblem(const QString& path, const QString& what)
{
    return Problem{QStringLiteral("Error:"),
                   QStringLiteral("Could not open the setup file \"%1\": %2.").arg(path, what)};
}

}  // namespace

// Gives the bytes only and writes no file. `setupFolder` is the folder the setup is going to lie
// in, which decides whether the filter path can be relative; when it is empty the path is stored
// in full.
QByteArray setupFileBytes(const BatchSetup& setup, const QString& setupFolder)
{
    QJsonArray records;
    for (const ControlRecord& record : setup.records) {
        const QJsonObject stored = recordObject(record);
        // A row left as the filter gives it is not stored. The comparison is between the JSON
        // forms, so only what the file would say counts, and a change in a field the file does not
        // carry makes no difference.
        if (stored != recordObject(freshRecord(record)))
            records.append(stored);
    }

    const FormatOptions& format = setup.format;
    // The options of all four formats go in, not just those of the selected one, and readOutput
    // takes them all back.
    const QJsonObject output{
        {QStringLiteral("format"), format.formatIndex},
        {QStringLiteral("jpeg"),
         QJsonObject{
             {QStringLiteral("quality"), format.jpegQuality},
             {QStringLiteral("fullPrecision"), checkText(format.jpegFullPrecision)},
         }},
        {QStringLiteral("png"),
         QJsonObject{
             {QStringLiteral("bitDepth"), format.pngBitDepth},
             {QStringLiteral("transparency"), checkText(format.pngTransparency)},
             {QStringLiteral("compression"), format.pngCompression},
         }},
        {QStringLiteral("tif"),
         QJsonObject{
             {QStringLiteral("bitDepth"), format.tifBitDepth},
             {QStringLiteral("transparency"), checkText(format.tifTransparency)},
             {QStringLiteral("floatFormat"), checkText(format.tifFloatFormat)},
             {QStringLiteral("compression"), format.tifCompression},
         }},
        {QStringLiteral("tga"),
         QJsonObject{
             {QStringLiteral("bitDepth"), format.tgaBitDepth},
             {QStringLiteral("transparency"), checkText(format.tgaTransparency)},
             {QStringLiteral("flipRowOrder"), checkText(format.tgaFlipRowOrder)},
         }},
    };
    const RenderOptions& render = setup.render;

    // QJsonObject keeps its keys sorted, so the order of the entries here has no influence on the
    // bytes written.
    const QJsonObject root{
        {QStringLiteral("format"), kFormatName},
        {QStringLiteral("version"), kSetupFormatVersion},
        {QStringLiteral("filter"),
         QJsonObject{
             {QStringLiteral("path"), filterPathValue(setup.filterPath, setupFolder)},
             {QStringLiteral("hash"), setup.filterHash},
             {QStringLiteral("preset"), setup.presetIndex},
         }},
        {QStringLiteral("records"), records},
        {QStringLiteral("frames"),
         QJsonObject{
             {QStringLiteral("count"), setup.frameCount},
             {QStringLiteral("width"), setup.width},
             {QStringLiteral("height"), setup.height},
             {QStringLiteral("prefix"), setup.prefix},
             {QStringLiteral("suffixStyle"), setup.suffixStyle},
         }},
        {QStringLiteral("paths"),
         QJsonObject{
             {QStringLiteral("tool"), optionalText(setup.toolPath)},
             {QStringLiteral("output"), optionalText(setup.outputFolder)},
             {QStringLiteral("image"), optionalText(setup.inputImage)},
         }},
        {QStringLiteral("output"), output},
        {QStringLiteral("render"),
         QJsonObject{
             {QStringLiteral("multithreading"), checkText(render.multithreading)},
             {QStringLiteral("dither"), checkText(render.dither)},
             {QStringLiteral("progressive"), checkText(render.progressive)},
             {QStringLiteral("antiAlias"), checkText(render.antiAlias)},
             {QStringLiteral("normalMapFlipY"), checkText(render.normalMapFlipY)},
         }},
        {QStringLiteral("after"),
         QJsonObject{
             {QStringLiteral("cleanup"), setup.cleanup},
             {QStringLiteral("logFile"), setup.logFile},
             {QStringLiteral("manifest"), setup.manifest},
         }},
        {QStringLiteral("random"),
         QJsonObject{
             {QStringLiteral("fixedSeed"),
              setup.fixedSeed ? QJsonValue(qint64(*setup.fixedSeed)) : QJsonValue(QJsonValue::Null)},
             {QStringLiteral("seed"), qint64(setup.random.seed)},
             // No run takes 2^63 draws; the cap only keeps the number positive.
             {QStringLiteral("draws"),
              qint64(std::min<uint64_t>(setup.random.draws, std::numeric_limits<int64_t>::max()))},
         }},
    };
    // A copy that can still take keys, for the three that are written only when they say
    // something: the cluster, the sweep rule and the parents.
    QJsonObject whole = root;
    // Kept out while it holds the defaults, so a setup that never chose a
    // cluster keeps the bytes it always had.
    if (setup.cluster != ClusterSettings{})
        whole.insert(QStringLiteral("cluster"), clusterObject(setup.cluster));
    // A file without a rule was saved before there was one, so the rule of
    // those files goes without saying, and they keep their bytes when saved
    // again.
    if (setup.sweepRule != SweepRule::Strict)
        whole.insert(kSweepRuleKey, int32_t(setup.sweepRule));
    // An empty list is left out; the reader gets the same empty list back from the absent key.
    if (!setup.parents.empty()) {
        QJsonArray parents;
        for (const ParentBatch& parent : setup.parents) {
            QJsonArray frames;
            for (const int32_t frame : parent.frames)
                frames.append(frame);
            parents.append(
                QJsonObject{{QStringLiteral("manifest"), parent.manifest}, {QStringLiteral("frames"), frames}});
        }
        whole.insert(kParentsKey, parents);
    }
    return QJsonDocument(whole).toJson(QJsonDocument::Indented);
}

// Reads and checks the file by itself, without loading the filter it names, so `filter` is not
// filled in and values are not compared with control limits. openSetupFile does both. When `error`
// is set, the setup in the result is a default one.
StoredSetup readSetupFile(const QString& path)
{
    StoredSetup stored;
    QString readError;
    const std::optional<QByteArray> bytes = readRegularFile(path, &readError);
    if (!bytes) {
        stored.error = setupProblem(path, readError);
        return stored;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        stored.error = setupProblem(path, QStringLiteral("it is not valid JSON: %1 at %2")
                                              .arg(parseError.errorString(), textPosition(*bytes, parseError.offset)));
        return stored;
    }
    const QJsonObject root = document.object();
    // object() gives an empty object for a document whose top level is an array, so it may be
    // called before isObject is asked. Both a wrong top level and a missing mark end in the same
    // message.
    if (!document.isObject() || root.value(QStringLiteral("format")) != kFormatName) {
        stored.error = setupProblem(
            path, QStringLiteral("it is not a kvbatch setup (it has no \"format\": \"%1\")").arg(kFormatName));
        return stored;
    }
    SetupReader reader;
    int64_t version = 0;
    // Asked separately because wholeNumber passes over an absent key, and `version` would then
    // stand at 0 as if the file had said so.
    if (!root.contains(QStringLiteral("version")))
        reader.fail(QStringLiteral("it has no version"));
    // The bounds are as wide as the type, so a version of another number reaches the comparison
    // below and is reported as unknown rather than as out of range. As the reader keeps the first
    // fault, the version has to be settled before any section is read.
    reader.wholeNumber(root, QStringLiteral("version"), QStringLiteral("version"), std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max(), version);
    if (!reader.failed() && version != kSetupFormatVersion) {
        reader.fail(QStringLiteral("its format version %1 is not known (this kvbatch reads version %2)")
                        .arg(version)
                        .arg(kSetupFormatVersion));
    }

    // The sections are read straight into the result; a fault found at any point makes the last
    // step replace all of it.
    BatchSetup& setup = stored.setup;
    const QJsonObject filter = reader.object(root, QStringLiteral("filter"), QStringLiteral("filter"));
    reader.optionalText(filter, QStringLiteral("path"), QStringLiteral("filter.path"), setup.filterPath);
    reader.text(filter, QStringLiteral("hash"), QStringLiteral("filter.hash"), setup.filterHash);
    // -1 is let through here. Whether the filter has as many presets as the index asks for can be
    // told only in openSetupFile, once it is loaded.
    reader.wholeNumber(filter, QStringLiteral("preset"), QStringLiteral("filter.preset"), -1,
                       std::numeric_limits<int32_t>::max(), setup.presetIndex);
    // Undoes filterPathValue: a relative path counts from the folder of the setup file, not from
    // the working directory. "f/x.xml" in /work/a/s.json becomes /work/a/f/x.xml. An empty path
    // stays empty and does not turn into that folder.
    if (setup.filterPath && !setup.filterPath->isEmpty() && QDir::isRelativePath(*setup.filterPath))
        setup.filterPath = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(*setup.filterPath));

    const QJsonArray records = reader.array(root, QStringLiteral("records"), QStringLiteral("records"));
    for (qsizetype i = 0; i < records.size() && !reader.failed(); ++i) {
        if (std::optional<ControlRecord> record = readRecord(reader, records[i], QStringLiteral("records[%1]").arg(i)))
            setup.records.push_back(std::move(*record));
    }

    // There is no test for a fault between the sections. After the first one the reader skips the
    // remaining values, and whatever the setup holds by then is dropped at the end.
    readFrames(reader, reader.object(root, QStringLiteral("frames"), QStringLiteral("frames")), setup);

    const QJsonObject paths = reader.object(root, QStringLiteral("paths"), QStringLiteral("paths"));
    reader.optionalText(paths, QStringLiteral("tool"), QStringLiteral("paths.tool"), setup.toolPath);
    reader.optionalText(paths, QStringLiteral("output"), QStringLiteral("paths.output"), setup.outputFolder);
    reader.optionalText(paths, QStringLiteral("image"), QStringLiteral("paths.image"), setup.inputImage);

    readOutput(reader, reader.object(root, QStringLiteral("output"), QStringLiteral("output")), setup.format);
    readRender(reader, reader.object(root, QStringLiteral("render"), QStringLiteral("render")), setup.render);

    const QJsonObject after = reader.object(root, QStringLiteral("after"), QStringLiteral("after"));
    reader.flag(after, QStringLiteral("cleanup"), QStringLiteral("after.cleanup"), setup.cleanup);
    reader.flag(after, QStringLiteral("logFile"), QStringLiteral("after.logFile"), setup.logFile);
    reader.flag(after, QStringLiteral("manifest"), QStringLiteral("after.manifest"), setup.manifest);

    readRandom(reader, reader.object(root, QStringLiteral("random"), QStringLiteral("random")), setup);
    readCluster(reader, reader.object(root, QStringLiteral("cluster"), QStringLiteral("cluster")), setup.cluster);

    // Absent: saved before there was a rule, under the one of that time.
    int32_t sweepRule = int32_t(SweepRule::Strict);
    // The range is checked before the cast, so a number outside Strict to LandsOnTo refuses the
    // file and does not become a SweepRule.
    reader.wholeNumber(root, kSweepRuleKey, kSweepRuleKey, int32_t(SweepRule::Strict), int32_t(SweepRule::LandsOnTo),
                       sweepRule);
    setup.sweepRule = SweepRule(sweepRule);
    readParents(reader, reader.array(root, kParentsKey, kParentsKey), setup.parents);

    // Returns a new default setup with the message in place of `stored`, which may be filled
    // halfway, so a caller cannot go on with part of a file.
    if (reader.failed())
        return StoredSetup{BatchSetup{}, setupProblem(path, *reader.error())};
    return stored;
}

// Meant for the labels applyStoredRecords returns. An empty list still gives the opening words, so
// callers need to ask first whether there are any names.
QString missingControlsMessage(const QStringList& names)
{
    return QStringLiteral("not in the filter any more: ") + names.join(QStringLiteral(", "));
}

namespace {

// What a stored record sets of its row: the rest is the filter's.
void takeSettings(ControlRecord& target, const ControlRecord& record)
{
    // A new setting of ControlRecord has to be added here as well as in recordObject and
    // readRecord. If it is missing in one of them, it is lost between saving and opening, and
    // changeRecord drops it too.
    target.active = record.active;
    target.popState = record.popState;
    target.minValue = record.minValue;
    target.maxValue = record.maxValue;
    target.startValue = record.startValue;
    target.listText = record.listText;
    target.gridSteps = record.gridSteps;
}

}  // namespace

// Loaded rows without a stored record keep what the filter gave them. The result holds the labels
// of the stored records that found no row, in stored order. Values are copied without a look at
// the control's limits, so a caller who needs them kept has to check beforehand, as openSetupFile
// does.
QStringList applyStoredRecords(std::vector<ControlRecord>& loaded, const std::vector<ControlRecord>& stored)
{
    const std::vector<std::optional<size_t>> targets = storedRecordTargets(loaded, stored);
    QStringList missing;
    for (size_t i = 0; i < stored.size(); ++i) {
        const ControlRecord& record = stored[i];
        if (!targets[i]) {
            missing << typeLabel(record);
            continue;
        }
        takeSettings(loaded[*targets[i]], record);
    }
    return missing;
}

// Applies edits given as JSON keys and returns an empty text, or the reason for refusing them, in
// which case `record` is unchanged. On a row from 0 to 5 the change "from": 2 gives 2 to 5, and
// "from": 6 is refused because it is not below 5.
QString changeRecord(ControlRecord& record, const QJsonObject& changes)
{
    // The present values stand for the keys `changes` does not name. The list text and the grid
    // steps are in the object only while the row is in that mode, so a switch to List or Grid
    // without them takes those of a fresh record.
    QJsonObject object = recordObject(record);
    for (auto change = changes.begin(); change != changes.end(); ++change)
        object[change.key()] = change.value();
    SetupReader reader;
    const std::optional<ControlRecord> changed = readRecord(reader, object, recordName(record));
    if (!changed)
        return *reader.error();
    // The limits are taken from `record`, which carries the control's maximum; `changed` was built
    // from type and id alone and does not have it.
    if (const QString problem = outsideLimits(*changed, record); !problem.isEmpty())
        return problem;
    takeSettings(record, *changed);
    return QString();
}

// Reads the setup, loads its filter and merges the two. `setup` is filled only when everything has
// succeeded; otherwise `error` says why. Records whose control is gone do not stop the opening and
// are listed in `missingControls`, whereas a value outside the limits does.
OpenedSetup openSetupFile(const QString& path)
{
    OpenedSetup opened;
    StoredSetup stored = readSetupFile(path);
    if (stored.error) {
        opened.error = std::move(stored.error);
        return opened;
    }
    BatchSetup setup = std::move(stored.setup);
    // The stored records are set aside because setup.records is about to hold the filter's own
    // rows, onto which they are then applied. The clear makes sure the list that was moved from is
    // empty.
    const std::vector<ControlRecord> storedRecords = std::move(setup.records);
    setup.records.clear();

    // Saved before any filter was chosen: there is nothing to load, and any
    // record it stores has no control to go to.
    if (!setup.filterPath) {
        // With no rows to go to, each stored record ends up among the missing controls.
        opened.missingControls = applyStoredRecords(setup.records, storedRecords);
        opened.setup = std::move(setup);
        return opened;
    }

    // A reference into `setup`, so it must not be used once `setup` has been moved into the
    // result.
    const QString& filterPath = *setup.filterPath;
    // An empty path names no file and is refused here as well.
    if (!QFileInfo::exists(filterPath)) {
        opened.error = setupProblem(path, QStringLiteral("the filter \"%1\" does not exist").arg(filterPath));
        return opened;
    }
    LoadedFilter loaded = loadFilter(filterPath);
    if (loaded.error) {
        opened.error = std::move(loaded.error);
        return opened;
    }
    const int32_t presetCount = loaded.presetCount.value_or(0);
    // Presets count from 0: with 3 presets, 2 is the last one accepted and 3 is refused. A filter
    // without a count is treated as having none.
    if (setup.presetIndex >= presetCount) {
        opened.error =
            setupProblem(path, QStringLiteral("it chooses \"Preset %1\", which the filter \"%2\" does not "
                                              "have (it has %3 presets)")
                                   .arg(QString::number(setup.presetIndex), filterPath, QString::number(presetCount)));
        return opened;
    }

    // A filter without Components still varies its variation number.
    setup.records = loaded.controls ? std::move(*loaded.controls) : std::vector{generateVariationsSettings()};
    // Refused, not brought within the limits: a value moved in silence
    // would be another batch than the one the setup holds.
    const std::vector<std::optional<size_t>> targets = storedRecordTargets(setup.records, storedRecords);
    // All records are checked before the first is applied. The targets are worked out by the same
    // function applyStoredRecords uses and from the same lists, so each value is checked against
    // the very row it will go to.
    for (size_t i = 0; i < storedRecords.size(); ++i) {
        // A record without a row has no limits to be checked against; it is reported as a missing
        // control and not as an error.
        if (!targets[i])
            continue;
        const QString problem = outsideLimits(storedRecords[i], setup.records[*targets[i]]);
        if (!problem.isEmpty()) {
            opened.error = setupProblem(path, problem);
            return opened;
        }
    }
    opened.missingControls = applyStoredRecords(setup.records, storedRecords);
    // A different filter is only flagged, not refused, and a setup without a stored hash counts as
    // unchanged. This has to come before the stored hash is replaced below.
    opened.filterChanged = !setup.filterHash.isEmpty() && setup.filterHash != loaded.hash;
    setup.filter = std::move(loaded.document);
    // From here on the setup carries the hash of the filter actually loaded, so saving it again
    // records that one.
    setup.filterHash = loaded.hash;
    opened.setup = std::move(setup);
    return opened;
}

// Gives an empty text when the path cannot be read or is not a regular file, and the reason is
// dropped. A file with no bytes is not a failure: its empty content is hashed like any other.
QString fileHash(const QString& path)
{
    QString error;
    const std::optional<QByteArray> bytes = readRegularFile(path, &error);
    if (!bytes)
        return QString();
    return contentHash(*bytes);
}
