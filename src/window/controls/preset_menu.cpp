/*
 * Refits a combo box's size policy, popup style and list view whenever its model's row count
 * changes, and refills it only when the titles differ. Refilling does no fitting itself: it relies
 * on the model signals connected beforehand.
 */
#include "window/controls/preset_menu.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QListView>
#include <QStringList>

namespace {

void fitToCount(QComboBox& popup)
{
    const bool longMenu = popup.count() >= kLongPresetMenu;
    // As the layout gives it: its entries are shown at their widest.
    static constexpr QComboBox::SizeAdjustPolicy kUsual = QComboBox::AdjustToContents;
    const QComboBox::SizeAdjustPolicy policy = longMenu ? QComboBox::AdjustToMinimumContentsLengthWithIcon : kUsual;
    // Runs on every model change, so settings that already match are left alone: 1000 entries
    // growing to 1001 sets nothing.
    if (popup.sizeAdjustPolicy() != policy)
        popup.setSizeAdjustPolicy(policy);
    const QString sheet = longMenu ? QStringLiteral("QComboBox { combobox-popup: 0; }") : QString();
    if (popup.styleSheet() != sheet)
        popup.setStyleSheet(sheet);
    // Every entry is one line of text: a long list need not measure each.
    if (auto* list = qobject_cast<QListView*>(popup.view()); list && list->uniformItemSizes() != longMenu)
        list->setUniformItemSizes(longMenu);
}

}  // namespace

void keepPresetMenuQuick(QComboBox& popup)
{
    // Only the model set at this moment is followed; a later setModel() would need another call.
    QAbstractItemModel* model = popup.model();
    const auto fit = [&popup] { fitToCount(popup); };
    // With `popup` as context, the connection ends with it, so the captured reference never
    // outlives the box.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &popup, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &popup, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, &popup, fit);
    fitToCount(popup);
}

void showPresetTitles(QComboBox& popup, const QStringList& titles)
{
    // Differing counts skip the text comparison altogether.
    bool same = popup.count() == titles.size();
    for (int i = 0; same && i < titles.size(); ++i)
        same = popup.itemText(i) == titles[i];
    if (!same) {
        popup.clear();
        popup.addItems(titles);
    }
    // Runs for kept entries too, so a reload drops the user's choice.
    if (!titles.isEmpty())
        popup.setCurrentIndex(0);
}
