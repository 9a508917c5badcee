/*
 * Turns the window's state into the files of one batch. The run files come first, frame by frame,
 * while a pugixml document in memory gathers the tasks; the settings for rendering and image
 * formats are appended after them, and only then is the document written as controlfile.xml. The
 * manifest, when asked for, grows in the same loop and is written last. Widgets are read at the
 * moment of the call, and mControlFilepath and mFilesToRemove are left behind as members for the
 * run that follows.
 */
#include "app/batch_controller.h"
#include "batch/frame_task.h"
#include "batch/manifest.h"
#include "batch/run_file.h"
#include "platform/atomic_file.h"
#include "platform/button_state.h"
#include "platform/desktop.h"
#include "platform/path_join.h"
#include "platform/xml_document.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>

bool BatchController::createBatchFiles()
{
    // The document lives only for this call. The nodes passed around are handles into it, so
    // elements appended through a copy of a handle still land here, and none may be used after the
    // return.
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    const pugi::xml_node tasks = document.append_child("Tasks");

    // Started afresh before any file is made, so the cleanup of this batch does not go after the
    // files of an earlier one.
    mFilesToRemove = QStringList();
    const QString outputPath = mOutputPath.value_or(QString());
    const bool withManifest = mOS_Manifest->isChecked();
    QByteArray manifest;
    if (withManifest)
        manifest = manifestHeader(mControlsArray);

    // A frame that fails would fail the same way for every later frame (the
    // preset is missing, or the folder takes no files): stop at the first,
    // so the user sees one alert and no control file names a missing run file.
    PreparedRunFile runFile = prepareRunFile();
    // Frames count from 0: an mLastFrame of 3 makes frames 0, 1 and 2. With 0 the loop is skipped,
    // and a control file without tasks is still written.
    for (int32_t k = 0; k < mLastFrame; ++k) {
        if (!createTaskSettingForIndex(k, tasks, runFile))
            return false;
        // frameTexts() takes no frame number, so the row has to be added in the same pass as its
        // frame, before runFile moves on to the next.
        if (withManifest)
            manifest += manifestRow(k, getImageNameForIndex(k), runFileName(k), runFile.frameTexts());
    }
    createGlobalSettings(tasks);

    mControlFilepath = joinPathComponent(outputPath, QStringLiteral("controlfile.xml"));
    // Listed before the write is tried, so the path is known to the cleanup even when the write
    // fails.
    mFilesToRemove << mControlFilepath;
    QString error;
    if (!writeFileAtomically(mControlFilepath, xmlBytes(document), &error)) {
        desktop().log(error);
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("Could not create controlfile."));
        return false;
    }

    // The batch can run without its manifest: report the failure, go on.
    if (withManifest && !writeFileAtomically(joinPathComponent(outputPath, kManifestFileName), manifest, &error)) {
        // The detailed reason goes to the log, while the alert keeps to a plain sentence. The
        // manifest's path is not added to mFilesToRemove here, unlike the control file's.
        desktop().log(error);
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("Could not write the batch manifest."));
    }
    return true;
}

pugi::xml_node BatchController::createGlobalSettings(pugi::xml_node tasks)
{
    pugi::xml_node globalSettings = tasks.append_child("GlobalSettings");
    createRenderOptions(globalSettings);
    createBitmapFormatOptions(globalSettings);
    return globalSettings;
}

// Five of the nine entries follow check boxes; OptimizeBlurs, Jitter, TemporaryFilesLocation and
// RAMUsageLimit are fixed texts that no widget changes.
pugi::xml_node BatchController::createRenderOptions(pugi::xml_node globalSettings)
{
    pugi::xml_node options = globalSettings.append_child("RenderingOptions");
    const QString value = QStringLiteral("value");
    createNode(options, QStringLiteral("UseMultithreading"), value, stringFromCheckbox(mRO_MultiThread));
    createNode(options, QStringLiteral("Dither"), value, stringFromCheckbox(mRO_Dither));
    createNode(options, QStringLiteral("Progressive"), value, stringFromCheckbox(mRO_Progressive));
    createNode(options, QStringLiteral("OptimizeBlurs"), value, QStringLiteral("true"));
    createNode(options, QStringLiteral("AntiAliasBitmapComponentSources"), value, stringFromCheckbox(mRO_AntiAlias));
    createNode(options, QStringLiteral("Jitter"), value, QStringLiteral("0"));
    createNode(options, QStringLiteral("TemporaryFilesLocation"), value, QString());
    createNode(options, QStringLiteral("RAMUsageLimit"), value, QStringLiteral("60"));
    createNode(options, QStringLiteral("NormalMapFlipY"), value, stringFromCheckbox(mRO_NormalFlip));
    return options;
}

// Writes the settings of every listed format, whichever one is selected; the selection itself
// travels only in DefaultFormat. BMP and EXR take fixed values instead of widget state.
pugi::xml_node BatchController::createBitmapFormatOptions(pugi::xml_node globalSettings)
{
    pugi::xml_node options = globalSettings.append_child("BitmapFormatOptions");
    const QString value = QStringLiteral("value");
    const QString bitDepth = QStringLiteral("BitDepth");
    const QString transparency = QStringLiteral("IncludeTransparency");
    const QString compression = QStringLiteral("ImageCompression");
    const QString flipRowOrder = QStringLiteral("FlipRowOrder");
    createNode(options, QStringLiteral("DefaultFormat"), value, getSelectedFormatText());

    pugi::xml_node jpg = options.append_child("JPG");
    // The field's text is passed on as it stands, with no range check at this point.
    createNode(jpg, QStringLiteral("Quality"), value, mJPEG_QualityField->text());
    createNode(jpg, QStringLiteral("FullPrecision"), value, stringFromCheckbox(mJPEG_FullPrecision));

    pugi::xml_node png = options.append_child("PNG");
    createNode(png, bitDepth, value, stringFromSelectedMatrix(mPNG_BitDepthMatrix));
    createNode(png, transparency, value, stringFromCheckbox(mPNG_TransparencyCheckbox));
    createNode(png, compression, value, stringFromSelectedMatrix(mPNG_CompressionMatrix));

    pugi::xml_node tif = options.append_child("TIF");
    createNode(tif, bitDepth, value, stringFromSelectedMatrix(mTIFF_BitDepthMatrix));
    createNode(tif, transparency, value, stringFromCheckbox(mTIFF_TransparencyCheckbox));
    createNode(tif, QStringLiteral("FloatFormat"), value, stringFromCheckbox(mTIFF_FloatFormatCheckbox));
    createNode(tif, compression, value, stringFromSelectedMatrix(mTIFF_CompressionMatrix));

    pugi::xml_node tga = options.append_child("TGA");
    createNode(tga, bitDepth, value, stringFromSelectedMatrix(mTGA_BitDepthMatrix));
    createNode(tga, transparency, value, stringFromCheckbox(mTGA_TransparencyCheckbox));
    createNode(tga, flipRowOrder, value, stringFromCheckbox(mTGA_FlipOrderCheckbox));

    pugi::xml_node bmp = options.append_child("BMP");
    createNode(bmp, bitDepth, value, QStringLiteral("32"));
    createNode(bmp, flipRowOrder, value, QStringLiteral("false"));

    pugi::xml_node exr = options.append_child("EXR");
    createNode(exr, bitDepth, value, QStringLiteral("32"));
    createNode(exr, flipRowOrder, value, QStringLiteral("false"));
    createNode(exr, transparency, value, QStringLiteral("true"));
    createNode(exr, compression, value, QStringLiteral("PIZ"));

    // PFM has no settings, yet gets its empty element.
    options.append_child("PFM");
    return options;
}

QString BatchController::stringFromCheckbox(const QCheckBox* box)
{
    switch (buttonState(box)) {
    case OnState: return QStringLiteral("true");
    case OffState: return QStringLiteral("false");
    default: return QStringLiteral("unknown");
    }
}

QString BatchController::stringFromSelectedMatrix(const QButtonGroup* group)
{
    // With no button checked the result is a null QString, so the entry's value is empty.
    const QAbstractButton* button = group->checkedButton();
    if (!button)
        return QString();
    // Button texts carry Qt's mnemonic marks; the render tool wants the
    // title the user reads: "&&" is a literal "&", a lone "&" is dropped.
    const QString text = button->text();
    QString title;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // The length test comes first, so a mark at the very end is dropped without reading
            // past the text. "&A && B" becomes "A & B": the first mark precedes a letter and goes,
            // the pair leaves one.
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                title += u'&';
                // Steps over the second mark of the pair. Otherwise it could pair again with a
                // following mark, and "&&&&" would give three marks instead of two.
                ++i;
            }
            continue;
        }
        title += text[i];
    }
    return title;
}
