#include "window/controls/controls_panel.h"

#include "core/batch/setup_file.h"
#include "core/filter/filter_nodes.h"
#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"
#include "ui_controls_panel.h"
#include "window/controls/editor_pages.h"
#include "window/controls/parameter_table_model.h"
#include "window/controls/preset_menu.h"
#include "window/controls/range_values.h"
#include "window/filter/filter_session.h"
#include "window/platform/desktop.h"
#include "window/setup/settings_file.h"
#include "window/setup/setup_document.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// What is wrong, in a colour that reads on light and dark themes alike.
const QString kWarningStyle = QStringLiteral("color: #c62828;");

// The value a row goes on from, as the table writes numbers: a List row's
// at its place in the list, a check box's off or on.
QString runningValueText(const ControlRecord& record)
{
    Number value = record.startValue;
    if (record.popState == List) {
        const std::vector<double> values = readValueList(record.listText, record.controlType).values;
        const int32_t place = toInt(record.startValue);
        if (place >= 0 && size_t(place) < values.size())
            value = values[size_t(place)];
    }
    if (record.controlType == Checkbox)
        return toDouble(value) != 0 ? QStringLiteral("on") : QStringLiteral("off");
    return shortestNumberText(value);
}

}  // namespace

ControlsPanel::ControlsPanel(QWidget* parent)
    : QSplitter(parent)
    , ui(std::make_unique<Ui::ControlsPanel>())
{
    ui->setupUi(this);
    // The page keeps its height whether a message or the next batch's
    // values show under it or not, and its width whatever they say: the
    // Save button stays under the pointer between two clicks.
    for (QLabel* line : {ui->mRangeMessageField, ui->mSweepPreviewField}) {
        QSizePolicy policy = line->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        line->setSizePolicy(policy);
        line->setMinimumHeight(line->fontMetrics().lineSpacing());
    }
    // Tab goes through the pages as the reader meets the controls: each
    // page in its own order, the Variations page before the check box page.
    QList<QWidget*> chain{ui->mPresetsPopup};
    for (QWidget* page : {static_cast<QWidget*>(ui->sliderPage), static_cast<QWidget*>(ui->intSliderPage),
                          static_cast<QWidget*>(ui->anglePage), static_cast<QWidget*>(ui->variationsPage),
                          static_cast<QWidget*>(ui->checkboxPage)}) {
        for (QWidget* w = page->nextInFocusChain(); page->isAncestorOf(w); w = w->nextInFocusChain()) {
            if (w->focusPolicy() != Qt::NoFocus)
                chain << w;
        }
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    // Over the empty table: how to get rows.
    mEmptyTableHint = new QLabel(ui->mList->viewport());
    mEmptyTableHint->setObjectName(QStringLiteral("emptyTableHint"));
    mEmptyTableHint->setText(QStringLiteral("Choose a filter (Ctrl+O) or drop a .kvxml file here"));
    mEmptyTableHint->setAlignment(Qt::AlignCenter);
    mEmptyTableHint->setWordWrap(true);
    mEmptyTableHint->setForegroundRole(QPalette::PlaceholderText);
    mEmptyTableHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintLayout = new QVBoxLayout(ui->mList->viewport());
    hintLayout->addWidget(mEmptyTableHint);

    // A long preset name widens the pop-up up to here, not the window.
    ui->mPresetsPopup->setMaximumWidth(ui->mPresetsPopup->fontMetrics().averageCharWidth() * 36);
    keepPresetMenuQuick(*ui->mPresetsPopup);
    // Set once: every new style sheet polishes the label anew.
    ui->mRangeMessageField->setStyleSheet(kWarningStyle);

    ui->mList->installEventFilter(this);
    ui->mList->viewport()->installEventFilter(this);
}

ControlsPanel::~ControlsPanel()
{
    // The widgets taken apart after this must not call back into a panel
    // half gone, through the table's model or the event filters.
    ui->mList->setModel(nullptr);
    ui->mList->removeEventFilter(this);
    ui->mList->viewport()->removeEventFilter(this);
}

void ControlsPanel::attach(Desktop& desktop, FilterSession& filter, SetupDocument& setup)
{
    mDesktop = &desktop;
    mFilter = &filter;
    mSetup = &setup;
    mTableModel = new ParameterTableModel(*this);
    ui->mList->setModel(mTableModel);
    mTableModel->setSelection(ui->mList->selectionModel());
    connect(mTableModel, &QAbstractItemModel::rowsInserted, this, &ControlsPanel::showEmptyTableHint);
    connect(mTableModel, &QAbstractItemModel::rowsRemoved, this, &ControlsPanel::showEmptyTableHint);
    QHeaderView* header = ui->mList->horizontalHeader();
    header->setSectionResizeMode(kCheckColumn, QHeaderView::ResizeToContents);
    // Every row's check box has the same width: the rows in view tell it, and
    // a long list need not be measured row by row on every reload.
    header->setResizeContentsPrecision(0);
    header->setSectionResizeMode(kParamColumn, QHeaderView::Interactive);
    // A stretching last section shrinks no further than the width it had
    // when it was made to stretch: from its default of 100 px, the Mode
    // column would run past a narrow table's edge.
    header->setStretchLastSection(false);
    header->resizeSection(kRandomColumn, header->minimumSectionSize());
    header->setStretchLastSection(true);
    ui->mList->verticalHeader()->setDefaultSectionSize(ui->mList->fontMetrics().height() + 8);
    // The user's drag of the Control column sets its share of the width;
    // the table's own fitting (fitTableColumns) does not.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        const int room = ui->mList->viewport()->width() - ui->mList->columnWidth(kCheckColumn);
        if (section == kParamColumn && room > 0 && !mFittingColumns)
            mControlColumnShare = std::clamp(double(width) / room, 0.1, 0.9);
    });

    connect(ui->mList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ControlsPanel::tableViewSelectionDidChange);
    connect(ui->mPresetsPopup, &QComboBox::activated, this, &ControlsPanel::setCurrentPreset);
    connect(ui->mPresetsPopup, &QComboBox::activated, this, [&setup] { setup.noteSetupChange(); });
    for (EditorPage* page : {static_cast<EditorPage*>(ui->sliderPage), static_cast<EditorPage*>(ui->intSliderPage),
                             static_cast<EditorPage*>(ui->anglePage), static_cast<EditorPage*>(ui->checkboxPage),
                             static_cast<EditorPage*>(ui->variationsPage)}) {
        connect(page, &EditorPage::edited, this, &ControlsPanel::noteRangeEdit);
        connect(page, &EditorPage::modeChosen, this, &ControlsPanel::modeChosen);
        connect(page, &EditorPage::fieldFinished, this, [this](const QString& message) {
            if (!message.isEmpty())
                showRangeMessage(message);
            showSweepPreview();
        });
        connect(page, &EditorPage::saveClicked, this, &ControlsPanel::saveSelectedRange);
        connect(page, &EditorPage::saveClicked, this, [&setup] { setup.noteSetupChange(); });
    }
    connect(&filter, &FilterSession::rowsAboutToBeReplaced, this, &ControlsPanel::forgetRangeEdit);
    connect(&filter, &FilterSession::rowsReplaced, this, [this] {
        reloadTable();
        showEditorForSelection();
    });
    connect(&filter, &FilterSession::presetsChanged, this,
            [this](const QStringList& titles) { showPresetTitles(*ui->mPresetsPopup, titles); });
    connect(&filter, &FilterSession::infoLineChanged, this, &ControlsPanel::showInfoLine);
    showEditorForSelection();
    showEmptyTableHint();
}

void ControlsPanel::readInto(BatchSetup& setup) const
{
    setup.presetIndex = ui->mPresetsPopup->currentIndex();
}

void ControlsPanel::show(const BatchSetup& setup)
{
    if (setup.presetIndex < ui->mPresetsPopup->count())
        ui->mPresetsPopup->setCurrentIndex(setup.presetIndex);
    reloadTable();
    showEditorForSelection();
}

bool ControlsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->mList && event->type() == QEvent::KeyPress && tableKeyPressed(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == ui->mList->viewport() && event->type() == QEvent::Resize)
        fitTableColumns();
    return QSplitter::eventFilter(watched, event);
}

void ControlsPanel::reloadTable()
{
    mTableModel->reloadData();
    emit rowsChanged();
}

void ControlsPanel::fitTableColumns()
{
    const int room = ui->mList->viewport()->width() - ui->mList->columnWidth(kCheckColumn);
    if (room <= 0)
        return;
    // The Mode column takes the rest: it is the header's last, stretching
    // section, and never narrower than the header lets it be, or it would
    // run past the table's edge.
    const int mode = std::min(room, ui->mList->horizontalHeader()->minimumSectionSize());
    mFittingColumns = true;
    ui->mList->setColumnWidth(kParamColumn, std::min(int(std::lround(room * mControlColumnShare)), room - mode));
    mFittingColumns = false;
}

void ControlsPanel::storeColumnWidths(QSettings& settings) const
{
    // The Mode column as the room it is given: its own width may stand at
    // the header's minimum past the table's edge.
    const int control = ui->mList->columnWidth(kParamColumn);
    const int room = ui->mList->viewport()->width() - ui->mList->columnWidth(kCheckColumn);
    settings.setValue(QLatin1String(kColumnWidthsKey), QVariantList{control, std::max(1, room - control)});
}

void ControlsPanel::restoreColumnWidths(const QSettings& settings)
{
    const QVariantList widths = settings.value(QLatin1String(kColumnWidthsKey)).toList();
    if (widths.size() != 2)
        return;
    const double control = widths[0].toDouble();
    const double mode = widths[1].toDouble();
    if (control > 0 && mode > 0)
        mControlColumnShare = std::clamp(control / (control + mode), 0.1, 0.9);
}

void ControlsPanel::reloadFilter()
{
    saveRangeEdit();
    const int preset = ui->mPresetsPopup->currentIndex();
    const QStringList lost = mFilter->reload();
    if (mFilter->document()) {
        if (preset >= 0 && preset < ui->mPresetsPopup->count())
            ui->mPresetsPopup->setCurrentIndex(preset);
        reloadTable();
        if (!lost.isEmpty()) {
            mDesktop->warning(window(), QFileInfo(mFilter->path().value_or(QString())).fileName(),
                              missingControlsMessage(lost));
        }
    }
    showEditorForSelection();
    mSetup->noteSetupChange();
}

void ControlsPanel::setCurrentPreset()
{
    const int32_t presetIndex = ui->mPresetsPopup->currentIndex();
    if (presetIndex > mFilter->presetCount()) {
        mDesktop->showProblem(
            window(), {QStringLiteral("Opps - Bug!"), QStringLiteral("Opps: presetIndex (%1)  > mPresetCount (%2)")
                                                          .arg(presetIndex)
                                                          .arg(mFilter->presetCount())});
    }
}

void ControlsPanel::showInfoLine(const QString& line)
{
    // Bounded first: a name of megabytes would hold the window up.
    ui->mFilterInfoField->setText(elidedText(line, kInfoLineLength));
    // The label leaves out the middle of a line too long for it.
    ui->mFilterInfoField->setToolTip(elidedText(line, kInfoToolTipLength));
}

int ControlsPanel::numberOfRowsInTableView() const
{
    return mFilter ? int(mFilter->records().size()) : 0;
}

QVariant ControlsPanel::objectValueForTableColumn(int column, int row) const
{
    if (row < 0 || row >= numberOfRowsInTableView())
        return {};
    const ControlRecord& record = mFilter->records()[size_t(row)];
    switch (column) {
    case kCheckColumn: return record.active;
    case kParamColumn: {
        // Switching the row on or off leaves the value it took.
        const auto taken = mTakenValues.find(size_t(row));
        if (taken != mTakenValues.end()) {
            ControlRecord asTaken = taken->second.record;
            asTaken.active = record.active;
            if (asTaken == record)
                return typeLabel(record) + taken->second.words;
        }
        return typeLabel(record);
    }
    case kRandomColumn:
        if (const auto label = modeLabel(record))
            return *label;
        return {};
    }
    return {};
}

void ControlsPanel::markTakenValues(const std::vector<size_t>& rows, int32_t frameNumber)
{
    for (size_t row : rows) {
        if (row >= mFilter->records().size())
            continue;
        const ControlRecord& record = mFilter->records()[row];
        mTakenValues[row] = {record, QStringLiteral(" = %1 (frame %2)").arg(runningValueText(record)).arg(frameNumber)};
    }
}

void ControlsPanel::setObjectValue(const QVariant& value, int column, int row)
{
    if (column != kCheckColumn || row < 0 || row >= numberOfRowsInTableView())
        return;
    // A row switched off keeps what its page was given.
    if (row == mRangeRow)
        saveRangeEdit();
    mFilter->records()[size_t(row)].active = value.toInt();
    reloadTable();
    // Ticking a row selects it, so the Range pane shows the row just
    // switched on, not the one selected before.
    if (row != selectedRow() && ui->mList->selectionModel())
        ui->mList->selectRow(row);
    if (row == selectedRow())
        showEditorForSelection();
    mSetup->noteSetupChange();
}

void ControlsPanel::tableViewSelectionDidChange()
{
    // Put back on the row whose change could not be saved: its page and
    // the reason stay as they are.
    if (mRangeRow >= 0 && selectedRow() == mRangeRow)
        return;
    if (!saveRangeEdit()) {
        ui->mList->selectRow(mRangeRow);
        return;
    }
    showEditorForSelection();
}

bool ControlsPanel::tableKeyPressed(const QKeyEvent* event)
{
    // Space is the On box's key whichever cell of the row is current.
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier)
        return false;
    const int row = ui->mList->currentIndex().row();
    if (row < 0 || row >= numberOfRowsInTableView())
        return false;
    setObjectValue(mFilter->records()[size_t(row)].isActive() ? 0 : 1, kCheckColumn, row);
    return true;
}

int ControlsPanel::selectedRow() const
{
    if (!ui->mList || !ui->mList->selectionModel())
        return -1;
    // Any selected cell names its row: the table selects whole rows, but a
    // selection made in code may name a single cell.
    const QModelIndexList cells = ui->mList->selectionModel()->selectedIndexes();
    if (cells.isEmpty() || cells.first().row() >= numberOfRowsInTableView())
        return -1;
    return cells.first().row();
}

void ControlsPanel::showEmptyTableHint()
{
    mEmptyTableHint->setVisible(numberOfRowsInTableView() == 0);
}

EditorPage* ControlsPanel::pageFor(int32_t controlType) const
{
    switch (controlType) {
    case Slider: return ui->sliderPage;
    case IntSlider: return ui->intSliderPage;
    case Angle: return ui->anglePage;
    case Checkbox: return ui->checkboxPage;
    case Variation: return ui->variationsPage;
    default: return nullptr;
    }
}

void ControlsPanel::showRangeMessage(const QString& message)
{
    ui->mRangeMessageField->setText(message);
    ui->mRangeMessageField->setVisible(!message.isEmpty());
}

void ControlsPanel::noteRangeEdit()
{
    mRangeEdited = true;
    showRangeMessage(QString());
    showSweepPreview();
}

bool ControlsPanel::saveRangeInto(int row)
{
    if (row < 0 || row >= numberOfRowsInTableView())
        return false;
    ControlRecord& record = mFilter->records()[size_t(row)];
    const EditorPage* page = pageFor(record.controlType);
    if (!page)
        return false;
    QString problem = page->problem(record);
    ControlRecord saved = record;
    if (!problem.isEmpty() || !page->saveInto(saved)) {
        mDesktop->beep();
        showRangeMessage(problem);
        return false;
    }
    record = saved;
    mRangeEdited = false;
    showRangeMessage(QString());
    reloadTable();
    showSweepPreview();
    return true;
}

bool ControlsPanel::saveRangeEdit()
{
    if (mRangeRow < 0 || !mRangeEdited)
        return true;
    if (!saveRangeInto(mRangeRow))
        return false;
    mSetup->noteSetupChange();
    return true;
}

void ControlsPanel::forgetRangeEdit()
{
    mRangeRow = -1;
    mRangeEdited = false;
}

void ControlsPanel::showEditorForSelection()
{
    const int row = selectedRow();
    forgetRangeEdit();
    showRangeMessage(QString());
    ui->mParamTab->setCurrentWidget(ui->emptyPage);
    if (row < 0) {
        ui->rangeGroup->setTitle(QStringLiteral("Range"));
        ui->emptyPageLabel->setText(
            numberOfRowsInTableView() == 0
                ? QStringLiteral("No rows yet: choose a filter, and its controls are listed "
                                 "on the left.")
                : QStringLiteral("Switch a row on and select it to give it a mode and a range."));
        showSweepPreview();
        return;
    }
    const ControlRecord& record = mFilter->records()[size_t(row)];
    // The pane names the row it edits, so a range never lands on another
    // control than the user believes.
    ui->rangeGroup->setTitle(QStringLiteral("Range: ") + typeLabel(record));
    EditorPage* page = pageFor(record.controlType);
    if (!record.isActive() || !page) {
        ui->emptyPageLabel->setText(record.isActive() ? QString()
                                                      : QStringLiteral("Switch this row on to give it a mode and a "
                                                                       "range."));
        showSweepPreview();
        return;
    }
    ui->mParamTab->setCurrentWidget(page);
    page->loadRecord(record);
    mRangeRow = row;
    showSweepPreview();
}

void ControlsPanel::setFrameCount(int32_t frames)
{
    mFrameCount = frames;
    showSweepPreview();
}

int ControlsPanel::heightShowingRows(int rows) const
{
    const QTableView* table = ui->mList;
    return height() - table->viewport()->height() + rows * table->verticalHeader()->defaultSectionSize();
}

void ControlsPanel::showSweepPreview()
{
    std::optional<SweepPreview> preview;
    if (mRangeRow >= 0 && mRangeRow < numberOfRowsInTableView()) {
        ControlRecord next = mFilter->records()[size_t(mRangeRow)];
        // Changes not yet saved count as saved, for they will be: the
        // running value then starts again at From.
        if (const EditorPage* page = pageFor(next.controlType)) {
            ControlRecord saved = next;
            const bool savable = page->saveInto(saved);
            if (mRangeEdited && savable)
                next = saved;
            if (!mRangeEdited || savable)
                preview = sweepPreview(next, mFrameCount, mFilter->sweepRule());
        }
    }
    if (!preview) {
        ui->mSweepPreviewField->clear();
        ui->mSweepPreviewField->hide();
        return;
    }
    QString text = preview->text;
    if (preview->sameEveryFrame)
        text += QStringLiteral("\nEvery frame gets the same value: widen the range or render fewer frames.");
    ui->mSweepPreviewField->setText(text);
    ui->mSweepPreviewField->setStyleSheet(preview->sameEveryFrame ? kWarningStyle : QString());
    ui->mSweepPreviewField->show();
}

void ControlsPanel::saveSelectedRange()
{
    const int row = selectedRow();
    if (row < 0) {
        mDesktop->beep();
        mDesktop->log(QStringLiteral("Opps - tried to save with no row selected"));
        return;
    }
    saveRangeInto(row);
}
