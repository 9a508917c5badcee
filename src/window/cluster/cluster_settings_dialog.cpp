/*
 * Moves a ClusterSettings value into the form's fields and back out, and previews how the extra
 * sbatch arguments split into words. setSettings fills the fields and settings() reads whatever
 * they hold at that moment; nothing is written anywhere else. Each change of the extra arguments
 * line runs showExtraArguments, which alone decides whether OK can be pressed.
 */
#include "window/cluster/cluster_settings_dialog.h"

#include "cluster/shell_words.h"
#include "ui_cluster_settings_dialog.h"

#include <QPushButton>

ClusterSettingsDialog::ClusterSettingsDialog(QWidget* parent)
    : QDialog(parent)
    , mUi(std::make_unique<Ui::ClusterSettingsDialog>())
{
    mUi->setupUi(this);
    mUi->mButtons->button(QDialogButtonBox::Ok)
        ->setAccessibleDescription(QStringLiteral("Keeps these settings for the next cluster batch"));
    mUi->mButtons->button(QDialogButtonBox::Cancel)
        ->setAccessibleDescription(QStringLiteral("Closes without a change"));
    connect(mUi->mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mUi->mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mUi->mExtraArgumentsField, &QLineEdit::textChanged, this, &ClusterSettingsDialog::showExtraArguments);
    setSettings(ClusterSettings{});
}

ClusterSettingsDialog::~ClusterSettingsDialog() = default;

void ClusterSettingsDialog::setSettings(const ClusterSettings& settings)
{
    // No field shows renderOn, so it is held here and settings() hands it back as given instead of
    // the default.
    mRenderOn = settings.renderOn;
    mUi->mPartitionField->setText(settings.partition);
    mUi->mFramesPerTaskField->setValue(settings.framesPerTask);
    mUi->mMaxRunningField->setValue(settings.maxRunning);
    mUi->mTimeLimitField->setText(settings.timeLimit);
    mUi->mCpusField->setValue(settings.cpusPerTask);
    mUi->mMemoryField->setText(settings.memory);
    mUi->mAccountField->setText(settings.account);
    mUi->mQosField->setText(settings.qos);
    mUi->mExtraArgumentsField->setText(settings.extraArguments);
    // QLineEdit emits textChanged only when the text differs, so setting the same text, such as
    // the empty one on construction, would leave preview and OK button as they were.
    showExtraArguments();
}

ClusterSettings ClusterSettingsDialog::settings() const
{
    ClusterSettings settings;
    settings.renderOn = mRenderOn;
    settings.partition = mUi->mPartitionField->text().trimmed();
    settings.framesPerTask = mUi->mFramesPerTaskField->value();
    settings.maxRunning = mUi->mMaxRunningField->value();
    settings.timeLimit = mUi->mTimeLimitField->text().trimmed();
    settings.cpusPerTask = mUi->mCpusField->value();
    settings.memory = mUi->mMemoryField->text().trimmed();
    settings.account = mUi->mAccountField->text().trimmed();
    settings.qos = mUi->mQosField->text().trimmed();
    // Not trimmed like the other texts: this is exactly the line showExtraArguments split and
    // previewed.
    settings.extraArguments = mUi->mExtraArgumentsField->text();
    return settings;
}

void ClusterSettingsDialog::showExtraArguments()
{
    const SplitWords split = splitShellWords(mUi->mExtraArgumentsField->text());
    QPushButton* ok = mUi->mButtons->button(QDialogButtonBox::Ok);
    ok->setEnabled(!split.error);
    if (split.error) {
        mUi->mExtraArgumentsView->setText(QStringLiteral("Cannot be used: %1.").arg(*split.error));
        return;
    }
    // Brackets show where each word ends: the words "a b" and "c" read "sbatch gets: [a b] [c]".
    // With no words the preview is empty.
    QStringList shown;
    for (const QString& word : split.words)
        shown << QStringLiteral("[%1]").arg(word);
    mUi->mExtraArgumentsView->setText(shown.isEmpty() ? QString() : QStringLiteral("sbatch gets: ") + shown.join(u' '));
}
