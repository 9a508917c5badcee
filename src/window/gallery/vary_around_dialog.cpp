/*
 * Turns a percent slider and a check box into a live preview: a change to either runs showRows(),
 * which hands both values to the caller's callback and shows the lines it returns.
 */
#include "window/gallery/vary_around_dialog.h"

#include "ui_vary_around_dialog.h"
#include "window/platform/dialog_buttons.h"

VaryAroundDialog::VaryAroundDialog(Describe describe, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::VaryAroundDialog>())
    , mDescribe(std::move(describe))
{
    ui->setupUi(this);
    describeDialogButtons(*ui->mButtons, QStringLiteral("Makes the next batch vary around this frame"));
    ui->mShareSlider->setValue(kDefaultPercent);
    connect(ui->mShareSlider, &QSlider::valueChanged, this, &VaryAroundDialog::showRows);
    connect(ui->mVaryTheseTooBox, &QCheckBox::toggled, this, &VaryAroundDialog::showRows);
    // setValue() above ran before the connections were made, so the first text needs this call.
    showRows();
}

VaryAroundDialog::~VaryAroundDialog() = default;

double VaryAroundDialog::share() const
{
    return ui->mShareSlider->value() / 100.0;
}

bool VaryAroundDialog::varyTheseToo() const
{
    return ui->mVaryTheseTooBox->isChecked();
}

void VaryAroundDialog::showRows()
{
    ui->mShareLabel->setText(
        QStringLiteral("Each varied control: this frame's value ± %1 % of its limits, in Random mode.")
            .arg(ui->mShareSlider->value()));
    // Calling an empty std::function throws, so without a callback the field is just cleared.
    ui->mRowsField->setText(mDescribe ? mDescribe(share(), varyTheseToo()).join(u'\n') : QString());
}
