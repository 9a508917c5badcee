#pragma once
// "Keep as Preset…": the name of the preset the frame's values become.

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class KeepPresetDialog;
}

class KeepPresetDialog : public QDialog {
    Q_OBJECT
public:
    // `proposed` fills the field; OK needs a name that is not blank.
    explicit KeepPresetDialog(const QString& proposed, QWidget* parent = nullptr);
    ~KeepPresetDialog() override;

    QString presetName() const;

private:
    std::unique_ptr<Ui::KeepPresetDialog> ui;
};
