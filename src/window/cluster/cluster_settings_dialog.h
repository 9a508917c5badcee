#pragma once
// The cluster settings of the batch: partition, frames per task, tasks at
// once, the time limit, CPUs, memory, account, QoS and the extra sbatch
// arguments, the last shown as the words they split into before they are
// used. A line that does not split (an unclosed quote) keeps OK disabled.

#include "core/batch/batch_setup.h"

#include <QDialog>
#include <memory>

namespace Ui {
class ClusterSettingsDialog;
}

class ClusterSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ClusterSettingsDialog(QWidget* parent = nullptr);
    ~ClusterSettingsDialog() override;

    // Every field but renderOn, which the window's "Render on" choice holds.
    void setSettings(const ClusterSettings& settings);
    ClusterSettings settings() const;

private:
    void showExtraArguments();

    std::unique_ptr<Ui::ClusterSettingsDialog> mUi;
    RenderOn mRenderOn = RenderOn::ThisComputer;
};
