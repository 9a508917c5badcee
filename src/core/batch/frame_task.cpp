/*
 * Builds the Task elements of a control file and the names of a batch's images. The naming
 * functions are pure: they work from the frame index, the suffix style and the format index, so
 * the same setup gives the same path at each call. imageNameForIndex puts folder, prefix, suffix
 * and extension together, and isBatchImageName tests names read back from a list.
 */
#include "core/batch/frame_task.h"

#include "core/batch/batch_setup.h"

pugi::xml_node createNode(pugi::xml_node parent, const QString& name, const QString& attribute, const QString& value)
{
    pugi::xml_node node = parent.append_child(name.toUtf8().constData());
    addAttributeToNode(node, attribute, value);
    return node;
}

void addAttributeToNode(pugi::xml_node node, const QString& attribute, const QString& value)
{
    // pugixml copies the text it is given, so the UTF-8 temporaries need only live to the end of
    // this statement.
    node.append_attribute(attribute.toUtf8().constData()).set_value(value.toUtf8().constData());
}

QString formatTextForIndex(int formatIndex)
{
    switch (formatIndex) {
    case 1: return QStringLiteral("PNG");
    case 2: return QStringLiteral("TIF");
    case 3: return QStringLiteral("TGA");
    default: return QStringLiteral("JPG");
    }
}

QString fileExtensionForIndex(int formatIndex)
{
    return QLatin1Char('.') + formatTextForIndex(formatIndex).toLower();
}

QString fileSuffixForIndex(int suffixStyle, int32_t frameIndex)
{
    // Widened before the addition, so the highest int32_t index does not overflow.
    const int64_t count = int64_t(frameIndex) + 1;
    switch (suffixStyle) {
    case 0: return QStringLiteral("-%1").arg(count);
    // rightJustified pads but does not cut: frame 4 gives "-0005", frame 12344 gives "-12345".
    case 1: return u'-' + QString::number(count).rightJustified(4, u'0');
    case 3: return u'-' + QString::number(count).rightJustified(6, u'0');
    // 97 is the code point of "a": frame 0 gives "-a", frame 24 gives "-y".
    case 2: {
        // The frame limit of this style keeps the letters within a to y. A
        // code point, not a byte, so no frame index can ever turn into a
        // separator or a control character inside the file name.
        const char32_t letter = char32_t(97 + int64_t(frameIndex));
        return QStringLiteral("-") + QString::fromUcs4(&letter, 1);
    }
    default: return QString();
    }
}

// The children stand in the order of these calls. The returned element lets the caller append
// further children after Preset.
pugi::xml_node appendTaskHead(pugi::xml_node tasks, const QString& imagePath, const QString& width,
                              const QString& height, const QString& resultPath)
{
    pugi::xml_node task = tasks.append_child("Task");
    pugi::xml_node image = createNode(task, QStringLiteral("Image"), QStringLiteral("value"), imagePath);
    addAttributeToNode(image, QStringLiteral("width"), width);
    addAttributeToNode(image, QStringLiteral("height"), height);
    createNode(task, QStringLiteral("Selection"), QStringLiteral("value"), QString());
    createNode(task, QStringLiteral("Result"), QStringLiteral("path"), resultPath);
    createNode(task, QStringLiteral("Preset"), QStringLiteral("value"), QStringLiteral("0"));
    return task;
}

QString runFileName(int32_t frameIndex)
{
    return QStringLiteral("bth-run-%1.kvxml").arg(frameIndex);
}

QString imageFolderForIndex(int suffixStyle, int32_t frameIndex)
{
    if (suffixStyle != 3)
        return QString();
    // Goes by the index from 0, while the suffix counts from 1: frame 999 lies in "000" as
    // "-001000", and frame 1000 in "001" as "-001001".
    return QString::number(frameIndex / 1000).rightJustified(3, u'0');
}

QString imageNameForIndex(const BatchSetup& setup, int32_t frameIndex)
{
    QString name = setup.prefix + fileSuffixForIndex(setup.suffixStyle, frameIndex)
                   + fileExtensionForIndex(setup.format.formatIndex);
    if (const QString folder = imageFolderForIndex(setup.suffixStyle, frameIndex); !folder.isEmpty())
        name.prepend(folder + u'/');
    return name;
}

bool isBatchImageName(const QString& name)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    QStringView file = name;
    // The size test asks for at least one character after the slash; "000/" alone keeps its slash
    // and is refused below.
    if (name.size() > 4 && digit(name[0]) && digit(name[1]) && digit(name[2]) && name[3] == u'/')
        file = file.mid(4);
    // Tested after the folder is cut off, so "000/.." and "000/a/b.jpg" are refused as well as
    // "../b.jpg".
    return !file.isEmpty() && !file.contains(u'/') && !file.contains(u'\\') && file != u".." && file != u".";
}

QString taggedImageName(const QString& image, const QString& tag)
{
    if (tag.isEmpty())
        return image;
    const qsizetype dot = image.lastIndexOf(u'.');
    return dot < 0 ? image + tag : image.left(dot) + tag + image.mid(dot);
}

QString imageSizeTag(const BatchSetup& batch, const QString& width, const QString& height)
{
    // Compared as text, and both must match: one differing side is enough for a tag.
    if (width == batch.width && height == batch.height)
        return QString();
    return QStringLiteral("@%1x%2").arg(width, height);
}
