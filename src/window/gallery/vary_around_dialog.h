#pragma once
// "Vary Around This…": how far each varied control may move from the
// frame's value, whether the Variations row and the check boxes vary too,
// and, row by row, what the next batch will do with each.

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui {
class VaryAroundDialog;
}

class VaryAroundDialog : public QDialog {
    Q_OBJECT
public:
    // The rows' lines for a share and the box, as varyAroundDescription
    // gives them.
    using Describe = std::function<QStringList(double share, bool varyTheseToo)>;
    VaryAroundDialog(Describe describe, QWidget* parent = nullptr);
    ~VaryAroundDialog() override;

    static constexpr int kDefaultPercent = 10;
    // The share of each control's limits, and the box.
    double share() const;
    bool varyTheseToo() const;

private:
    void showRows();

    std::unique_ptr<Ui::VaryAroundDialog> ui;
    Describe mDescribe;
};
