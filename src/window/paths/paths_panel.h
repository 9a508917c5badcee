#pragma once
// The paths at the top of the window: the render tool, the output folder,
// the input image and the filter, each with its chooser; the line that says
// what Start still needs; and whether this user has run a setup's tool
// before. It holds the three paths a batch runs with; the filter's path is
// the FilterSession's.

#include "core/batch/batch_setup.h"
#include "window/platform/desktop.h"

#include <QGroupBox>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Desktop;

class FilterSession;
class QAction;
class QLineEdit;
class SetupDocument;
enum class SetupToolAnswer;
namespace Ui {
class PathsPanel;
}

class PathsPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit PathsPanel(QWidget* parent = nullptr);
    ~PathsPanel() override;
    // What the panel works with; called once, before anything else.
    void attach(Desktop& desktop, FilterSession& filter, SetupDocument& setup);

    const std::optional<QString>& toolPath() const { return mToolPath; }
    const std::optional<QString>& outputPath() const { return mOutputPath; }
    const std::optional<QString>& imagePath() const { return mImagePath; }
    // A path given as it is: shown, but neither chosen nor stored.
    void setToolPath(const std::optional<QString>& path);
    void setOutputPath(const std::optional<QString>& path);
    void setImagePath(const std::optional<QString>& path);

    // The stored paths put into the fields at start-up; true when the stored
    // filter is there to be loaded.
    bool restorePaths();
    // The panel's share of a batch, and the other way.
    void readInto(BatchSetup& setup) const;
    void show(const BatchSetup& setup);
    // An opened setup's paths stored as the user's own; a tool this user has
    // not run before is not, so Keep My Tool puts theirs back from the store.
    void storeOpenedPaths(const BatchSetup& setup);

    // Each chooser opens on the window; OK ends in its ...Chosen, Cancel
    // changes nothing.
    void setRenderTool();
    void setOutputDir();
    void setImageFile();
    void setFilter();
    // The output folder chooser; `goOn` runs once a folder is chosen.
    void chooseOutputDirThen(std::function<void()> goOn);
    // Forgets the input image, in the field and in the store.
    void clearImage();
    // The path each chooser's OK gives. The choice is stored at once; the
    // filter is then loaded, after the question about rows that carry
    // settings.
    void toolChosen(const QString& path);
    void outputFolderChosen(const QString& path);
    void imageChosen(const QString& path);
    void filterChosen(const QString& path);

    // The line under the paths that says what Start still needs, and the
    // render tool field's warning when the tool cannot run or is a setup's
    // that this user has not run before.
    void showStartHint();
    // Whether this user has run `tool` before: chosen it with the chooser
    // (it is their stored tool, or was once), or answered Run It for it.
    bool toolConfirmed(const QString& tool) const;
    bool toolConfirmed() const { return mToolPath && toolConfirmed(*mToolPath); }
    // Start's question about a setup's tool: `goOn` runs at once when the
    // window's tool is confirmed; else after Run It, or after Keep My Tool
    // has put the user's own tool back into the field. Cancel stops.
    void confirmSetupTool(std::function<void()> goOn);
    // The same question for a tool a batch kept (Render Again): true when
    // `tool` may run now, the user's own one put in where they kept theirs
    // over it before; else false, and `again` runs once the answer gives a
    // tool to run.
    bool confirmBatchTool(std::optional<QString>& tool, std::function<void()> again);

signals:
    // The Reload button beside the filter.
    void reloadAsked();

private:
    using Chosen = void (PathsPanel::*)(const QString&);
    void openChooser(OpenPanelRequest request, const QString& title, Chosen chosen);
    // A path typed or pasted into `field`, on Enter or leaving it, taken as
    // the chooser's would be: a folder where the chooser takes folders,
    // else a file. One that is neither is refused with an alert and the
    // field shows `current` again; so it does when emptied, but for the
    // optional input image, which an empty field clears.
    void takeTypedPath(QLineEdit* field, const std::optional<QString>& current, bool folder, Chosen chosen);
    void rememberConfirmedTool(const QString& tool);

    std::unique_ptr<Ui::PathsPanel> ui;
    Desktop* mDesktop = nullptr;
    FilterSession* mFilter = nullptr;
    SetupDocument* mSetup = nullptr;
    // The render tool field's warning.
    QAction* mToolWarning = nullptr;
    std::optional<QString> mToolPath;
    std::optional<QString> mOutputPath;
    std::optional<QString> mImagePath;
    // The answers about setups' tools given while the window is open, by
    // tool path: Run It (also kept in the store) or Keep My Tool.
    QHash<QString, SetupToolAnswer> mToolAnswers;
};
