/*
 * Hands the text of two number fields back unparsed; an empty field comes back as an empty string,
 * which the caller can tell apart from a size.
 */
#include "window/gallery/render_again_dialog.h"

#include "ui_render_again_dialog.h"
#include "window/platform/dialog_buttons.h"

#include <QIntValidator>

RenderAgainDialog::RenderAgainDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::RenderAgainDialog>())
{
    ui->setupUi(this);
    describeDialogButtons(*ui->mButtons, QStringLiteral("Renders this frame again"));
    // The batch's own limits are checked when it is written.
    for (QLineEdit* field : {ui->mRenderWidthField, ui->mRenderHeightField})
        field->setValidator(new QIntValidator(1, 999999, field));
}

// Defaulted here, where the generated form is a complete type, as unique_ptr needs to delete it.
RenderAgainDialog::~RenderAgainDialog() = default;

QString RenderAgainDialog::width() const
{
    return ui->mRenderWidthField->text();
}

QString RenderAgainDialog::height() const
{
    return ui->mRenderHeightField->text();
}
