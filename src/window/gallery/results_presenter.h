#pragma once
// The results gallery and what a frame of it is taken back into: Use These
// Values and Vary Around This… into the window's rows, Keep as Preset… into
// a filter file, Render Again… into its batch's folder, through Start's gate.
// It owns the gallery, a window of its own made on first use.

#include <QObject>
#include <QString>

class BatchRunPresenter;
class ControlsPanel;
class Desktop;
class FilterSession;
class GalleryWindow;
class PathsPanel;
class QWidget;
class SetupDocument;
struct Problem;

class ResultsPresenter : public QObject {
    Q_OBJECT
public:
    struct Parts {
        FilterSession& filter;
        SetupDocument& setup;
        PathsPanel& paths;
        ControlsPanel& controls;
        BatchRunPresenter& batchRun;
    };
    ResultsPresenter(QWidget& window, Desktop& desktop, Parts parts);

    // File > Open Results…: a folder chooser, whose OK ends in
    // resultsChosen.
    void chooseResults();
    void resultsChosen(const QString& path);
    // Batch > Show Results and the finished sheet's button: the gallery of
    // the output folder.
    void showLastResults();
    // The gallery, made on first use, showing the batch in
    // `folderOrManifest`; the alert when its manifest cannot be read.
    void showResults(const QString& folderOrManifest);
    GalleryWindow* gallery() const { return mGallery; }

    // The gallery's frame `row` taken back into the window, from the setup
    // its batch recorded beside the manifest: "Use These Values" makes the
    // frame's values the running values of the matching records, "Vary
    // Around This…" gives them a range of ± `share` of theirs around the
    // value, in Random mode (the Variations row and check boxes keep the
    // frame's value unless `varyTheseToo`). The editors then show them.
    void useFrameValues(int row);
    void varyAroundFrame(int row, double share, bool varyTheseToo = false);
    // "Keep as Preset…": the save chooser, proposing "<filter>-kept.kvxml"
    // beside the batch's filter, then keepFrameAsPreset.
    void chooseKeptPresetFile(int row, const QString& presetName);
    // Writes `path`: the batch's filter with one more preset, `presetName`,
    // holding the frame's values. A file it replaces is first copied to
    // "<path>.bak". False, after the alert, when it could not.
    bool keepFrameAsPreset(int row, const QString& presetName, const QString& path);
    // "Suggest Next Batch…" and "Evolve Next Batch…": the save chooser,
    // proposing "suggested.kvbatch" or "evolved.kvbatch" in the batch's
    // folder, then nextBatchChosen.
    void chooseNextBatchFile(bool evolve);
    // Writes into `path` the setup of the next batch after the one shown,
    // proposed from the marks of it and its parents (as kvbatch-cli suggest
    // writes it, byte for byte), then takes it into the window as one step
    // that Undo takes back. False, after the alert, when it could not.
    bool nextBatchChosen(bool evolve, const QString& path);
    // "Render Again…": the frame rendered anew in its batch's folder, at
    // `width` × `height` (empty: the batch's), on the progress sheet; the
    // gallery shows the new image once the run ends.
    void renderFrameAgain(int row, const QString& width, const QString& height);

private:
    void showProblem(const Problem& problem);
    // The rows a frame's values went into, shown, and one step named
    // `action`.
    void showTakenValues(const QString& action);

    QWidget& mWindow;
    Desktop& mDesktop;
    Parts mParts;
    GalleryWindow* mGallery = nullptr;
};
