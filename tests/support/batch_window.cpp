#include "support/batch_window.h"

#include "support/recording_desktop.h"
#include "support/test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>

std::unique_ptr<BatchController> startBatchWindow(Desktop& desktop, const QString& tool, const QString& out)
{
    QSettings settings;
    settings.setValue("TOOLPATH", tool);
    settings.setValue("OUTPATH", out);
    settings.setValue("FILTERPATH", fixturePath("run/four_kinds.kvxml"));
    settings.sync();
    auto c = std::make_unique<BatchController>(desktop);
    c->loadWindow();
    c->window()->show();
    c->ui.mFrameCountField->setText("3");
    c->ui.mWidthField->setText("24");
    c->ui.mHeightField->setText("16");
    c->ui.mFileNamePrefixField->setText("img");
    c->ui.mFileNameSuffixPopup->setCurrentIndex(0);
    c->ui.mFileTypePopup->setCurrentIndex(1);
    c->ui.mOS_Cleanup->setChecked(true);
    c->ui.mOS_Logfile->setChecked(true);
    c->ui.mOS_Manifest->setChecked(false);
    return c;
}

QString loggedOutput(const RecordingDesktop& desktop)
{
    QString output;
    for (const QString& line : desktop.logLines)
        if (!line.startsWith(QLatin1String("checkRenderTaskStatus with code=")))
            output += line;
    return output;
}

std::unique_ptr<BatchController> startManifestWindow(RecordingDesktop& desktop, const QString& out)
{
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    c->ui.mOS_Manifest->setChecked(true);
    desktop.existingFilesAnswer.reset();
    desktop.clear();
    return c;
}
