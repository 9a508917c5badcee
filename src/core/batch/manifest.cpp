#include "core/batch/manifest.h"

namespace {

QByteArray csvField(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n'))
        bytes = '"' + bytes.replace('"', "\"\"") + '"';
    return bytes;
}

QString columnName(const ControlRecord& record)
{
    QString name = record.controlName.value_or(record.controlId);
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!name.isEmpty() && formulaStarts.contains(name.front()))
        name.prepend(u'\'');
    return name;
}

} // namespace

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
            fields << columnName(record);
    }
    return csvRow(fields);
}

QByteArray manifestRow(int32_t frameIndex, const QString& image, const QString& runFile,
                       const QStringList& texts)
{
    return csvRow(QStringList{QString::number(frameIndex), image, runFile} + texts);
}
