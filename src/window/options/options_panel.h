#pragma once
// The batch's options below the rows: how many frames, their size and
// names, the seed, the image format and its options, the render options and
// what happens after the run. Key by key the fields refuse what a batch
// cannot take, with a beep and the limit beside the field.

#include "core/batch/batch_setup.h"
#include "core/filter/control_record.h"

#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class Desktop;
class FieldHint;
class NumberFormatter;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class SetupDocument;
namespace Ui {
class OptionsPanel;
}

class OptionsPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit OptionsPanel(QWidget* parent = nullptr);
    ~OptionsPanel() override;
    // What the panel works with; called once, before anything else.
    void attach(Desktop& desktop, SetupDocument& setup);
    // Start-up: the suffix style's frame limit and the seed line.
    void restore(const RandomState& random);

    // The panel's share of a batch (a fixed seed, but not where an unfixed
    // one draws from), and the other way, through the same follow-ups a
    // user's change runs (the suffix style's frame limit). `random` is where
    // the next batch draws from when its seed is not fixed.
    void readInto(BatchSetup& setup) const;
    void show(const BatchSetup& setup, const RandomState& random);

    // The frames field as it stands (an empty one counts none), and the
    // most the suffix style names.
    int32_t frameCount() const;
    int32_t frameLimit() const { return mFrameMaxValue; }
    // The limit's label as the form gives it, "%1" standing for the limit.
    const QString& frameLimitFormat() const { return mFrameMaxFormat; }

    // The radio title the control file carries: the button's text without
    // its mnemonic marks ("" for none checked).
    static QString stringFromSelectedMatrix(const QButtonGroup* group);
    static QString stringFromSelectedMatrix(const QAbstractButton* button);
    // Every title a radio group offers, in its order.
    static QStringList titlesOfMatrix(const QButtonGroup* group);
    // Entries of the seed pop-up.
    static constexpr int kNewSeedEachBatch = 0;
    static constexpr int kFixedSeed = 1;

    // The suffix style's frame limit, in its label and the frame count.
    void suffixStyleChanged();
    // With rows in Grid mode the frames are every combination of them:
    // the field shows their product and cannot be typed, its label the
    // counts it multiplies; Start refuses a product past the limit.
    void showGridOf(const std::vector<ControlRecord>& records);
    // The line under the names: the first and last image names, and the
    // count the numbering cut.
    void showImageNames();
    // The seed field: typed with a fixed seed, else showing where the next
    // batch starts, `random`.
    void seedModeChanged();
    void showRandomState(const RandomState& random);
    // An edit of `field` begins, and the user changed it: a change the
    // field cannot take is put back.
    void controlTextDidBeginEditing(QLineEdit* field);
    void controlTextDidChange(QLineEdit* field);
    // The text a refused change of the field being edited puts back.
    const QString& textBeforeEdit() const { return mOldEditString; }

signals:
    void frameCountChanged(int32_t frames);

protected:
    // Focus-in on an option field begins an edit.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The limit beside the frames, and the counts a grid multiplies.
    void showFrameLimit();
    // The option fields whose edits are checked key by key.
    QList<QLineEdit*> filteredFields() const;

    std::unique_ptr<Ui::OptionsPanel> ui;
    Desktop* mDesktop = nullptr;
    NumberFormatter* mFramesFormatter = nullptr;
    // The note below a field that refused a key.
    FieldHint* mFieldHint = nullptr;
    QString mFrameMaxFormat;
    QString mOldEditString;
    int32_t mFrameMaxValue = 0;
    // The count the suffix style cut the frames from, until the user types.
    std::optional<int32_t> mFramesCutFrom;
    // The value counts of the active Grid rows, in list order; none
    // without a grid.
    QStringList mGridCounts;
    // Where the next batch starts drawing, as the seed line shows it.
    RandomState mRandom;
};
