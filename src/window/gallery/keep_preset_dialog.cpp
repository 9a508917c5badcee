/*
 * Asks for a preset's name, starting from a proposed one, and keeps OK in step with the field as
 * it is edited; the name is handed out trimmed, by the same rule that decides whether it is blank.
 */
#include "window/gallery/keep_preset_dialog.h"

#include "ui_keep_preset_dialog.h"
#include "window/platform/dialog_buttons.h"

#include <QPushButton>

KeepPresetDialog::KeepPresetDialog(const QString& proposed, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::KeepPresetDialog>())
{
    ui->setupUi(this);
    describeDialogButtons(*ui->mButtons, QStringLiteral("Chooses where the copy of the filter goes"));
    QPushButton* ok = ui->mButtons->button(QDialogButtonBox::Ok);
    connect(ui->mPresetNameField, &QLineEdit::textChanged, ok,
            [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    // Set after the connection, so that a proposed name of spaces alone turns OK off from the
    // start.
    ui->mPresetNameField->setText(proposed);
}

KeepPresetDialog::~KeepPresetDialog() = default;

QString KeepPresetDialog::presetName() const
{
    return ui->mPresetNameField->text().trimmed();
}
