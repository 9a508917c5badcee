/*
 * Loads the filter a request names and prints what it offers, as one JSON document or as text with
 * an aligned table. Both forms draw on the same control records and the same preset index, which
 * are settled first, so a filter that fails to load or a preset it does not have ends the command
 * before either form is built. Each form is put together whole in memory and handed to a single
 * printOutput call, whose result decides the exit status.
 */
#include "cli/controls_listing.h"

#include "cli/cli_messages.h"
#include "cli/exit_status.h"
#include "cli/row_changes.h"
#include "core/batch/setup_file.h"
#include "core/filter/filter_loader.h"
#include "core/filter/filter_nodes.h"
#include "core/filter/preset_values.h"
#include "core/filter/record_labels.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// A missing text becomes JSON null instead of a left-out key, so a script finds the same keys in
// each object. A text that is present but empty stays an empty string.
QJsonValue optionalJson(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Columns lined up, each as wide as its widest cell, two spaces between.
QString table(const std::vector<QStringList>& rows)
{
    // Two passes are needed: no cell can be padded until the widest one in its column is known.
    std::vector<qsizetype> widths;
    for (const QStringList& row : rows) {
        // Rows may differ in length: taking the larger of the two sizes lets a longer row add
        // columns, starting at width 0, and keeps a shorter one from cutting widths already
        // measured.
        widths.resize(std::max(widths.size(), size_t(row.size())));
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], row[i].size());
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        // The last cell of a row is left unpadded, so no line ends in spaces. If the widest ID has
        // 5 characters, "ID" is padded to 7 before the next column starts.
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[size_t(i)] + 2) : row[i];
        text += line + u'\n';
    }
    return text;
}

}  // namespace

int listControls(const CommandRequest& request)
{
    // Made absolute so that the path shown in the JSON does not depend on the folder the command
    // was started in.
    const QString filterPath = QFileInfo(request.path).absoluteFilePath();
    LoadedFilter loaded = loadFilter(filterPath);
    if (loaded.error) {
        printProblem(*loaded.error);
        return ExitBadSetup;
    }
    // A filter without a control list gets a single generated record instead; a list that is
    // present but empty stays empty. The records are moved out, so loaded.controls must not be
    // read after this.
    const std::vector<ControlRecord> records = loaded.controls ? std::move(*loaded.controls)
                                                               : std::vector{generateVariationsSettings()};
    const int32_t presets = loaded.presetCount.value_or(0);
    const int32_t preset = request.overrides.preset.value_or(0);
    // Checked only when a preset was asked for. A filter without presets passes with the default
    // 0, but asking it for 0 is refused, as 0 >= 0. With 3 presets, 2 passes and 3 is refused.
    if (request.overrides.preset && preset >= presets) {
        printProblem(errorAlert(noSuchPreset(preset, presets)));
        return ExitBadSetup;
    }
    // A pugixml node is only a handle into its document, so `loaded` has to outlive each use of
    // root below.
    const pugi::xml_node root = loaded.document->document_element();

    if (request.json) {
        QJsonArray presetList;
        for (int32_t i = 0; i < presets; ++i) {
            // value() gives an empty string for an index without a name, which the next line turns
            // into null.
            const QString name = loaded.presetNames.value(i);
            presetList.append(QJsonObject{{QStringLiteral("index"), i},
                                          {QStringLiteral("name"), name.isEmpty() ? QJsonValue() : QJsonValue(name)}});
        }
        QJsonArray rows;
        for (const ControlRecord& record : records) {
            const std::pair<double, double> limits = controlLimits(record);
            // The limits go out as JSON numbers, the value as text, or as null when none is found.
            rows.append(QJsonObject{
                {QStringLiteral("id"), record.controlId},
                {QStringLiteral("type"), optionalJson(controlTypeName(record.controlType))},
                {QStringLiteral("name"), optionalJson(record.controlName)},
                {QStringLiteral("label"), typeLabel(record)},
                {QStringLiteral("lowest"), limits.first},
                {QStringLiteral("highest"), limits.second},
                {QStringLiteral("value"), optionalJson(presetValue(root, preset, record))},
                {QStringLiteral("modes"), QJsonArray::fromStringList(modeWordsOffered(record.controlType))},
            });
        }
        // "preset" is null for a filter without presets, although the values above were then still
        // asked for with index 0. QJsonObject sorts its keys, so the printed order is not the one
        // written here.
        const QJsonObject document{
            {QStringLiteral("format"), QStringLiteral("kvbatch-controls")},
            {QStringLiteral("version"), 1},
            {QStringLiteral("filter"), filterPath},
            {QStringLiteral("name"), optionalJson(loaded.name)},
            {QStringLiteral("author"), optionalJson(loaded.author)},
            {QStringLiteral("presets"), presetList},
            {QStringLiteral("preset"), presets > 0 ? QJsonValue(preset) : QJsonValue()},
            {QStringLiteral("controls"), rows},
        };
        return printOutput(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)))
                   ? ExitSuccess
                   : ExitWriteFailed;
    }

    QString text = filterInfoLine(loaded.name, loaded.author) + u'\n';
    QStringList presetTitles;
    // Trimming removes the space left behind by a missing name: "2 " becomes "2".
    for (int32_t i = 0; i < presets; ++i)
        presetTitles << (QString::number(i) + u' ' + loaded.presetNames.value(i)).trimmed();
    text += QStringLiteral("Presets: %1\n").arg(presets > 0 ? presetTitles.join(QStringLiteral(", ")) : "none");
    // The headings are an ordinary first row, so table() counts them in the column widths.
    std::vector<QStringList> rows{
        {QStringLiteral("ID"), QStringLiteral("TYPE"), QStringLiteral("NAME"), QStringLiteral("LIMITS"),
         presets > 0 ? QStringLiteral("PRESET %1").arg(preset) : QStringLiteral("PRESET"), QStringLiteral("MODES")}};
    for (const ControlRecord& record : records) {
        const std::pair<double, double> limits = controlLimits(record);
        rows.push_back({record.controlId, controlTypeName(record.controlType).value_or(QStringLiteral("?")),
                        recordName(record),
                        shortestNumberText(limits.first) + QStringLiteral(" to ") + shortestNumberText(limits.second),
                        presetValue(root, preset, record).value_or(QStringLiteral("-")),
                        modeWordsOffered(record.controlType).join(QStringLiteral(", "))});
    }
    return printOutput(text + u'\n' + table(rows)) ? ExitSuccess : ExitWriteFailed;
}
