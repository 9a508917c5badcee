/*
 * Makes large filter text and works out the ids and positions that tests expect the loader to
 * report.
 */
#include "support/filter_fixtures.h"

QStringList idsOf(const std::vector<ControlRecord>& records)
{
    QStringList ids;
    for (const ControlRecord& record : records)
        ids << record.controlId;
    return ids;
}

QByteArray largeFilter(const QByteArray& components, const QByteArray& lastPreset, const QByteArray& root)
{
    // The repeated preset is 34 bytes long, so 40960 of them make 1392640 bytes, past the megabyte
    // whatever the arguments add.
    return "<" + root + ">\n<Components>\n" + components + "</Components>\n<Presets>\n"
           + QByteArray("<P><Value id=\"c1\" value=\"1\"/></P>\n").repeated(40 * 1024) + lastPreset
           + "\n</Presets>\n<Information name-en=\"Large\" author=\"Generator\"/>\n</" + root + ">\n";
}

QString positionOf(const QByteArray& bytes, const QByteArray& marker)
{
    const qsizetype at = bytes.indexOf(marker);
    // Lines and columns count from 1, columns in bytes. A marker at offset 7 whose line starts at
    // offset 5 is in column 3.
    const qsizetype lineStart = bytes.lastIndexOf('\n', at - 1) + 1;
    return QStringLiteral("line %1, column %2").arg(bytes.left(at).count('\n') + 1).arg(at - lineStart + 1);
}
