/*
 * Loads a filter document and spreads its sections over the window: Components become the control
 * records behind the table, Presets fill the preset menu, and Information gives the author and
 * filter name. loadFilterXML replaces the document and its node handles, checks the root element,
 * then passes each section to its own method.
 */
#include "app/batch_controller.h"

#include "editing/parameter_table_model.h"
#include "filter/filter_file.h"
#include "filter/filter_nodes.h"

#include <cstring>

void BatchController::loadFilterXML()
{
    XmlParseResult parsed = readFilterFile(mFilterPath);
    // The nodes point into the document they came from, so they go with it.
    // A filter without Presets keeps the earlier menu, but not a node of a
    // document that no longer exists.
    mFilterDoc = std::move(parsed.document);
    mRootNode = mFilterDoc ? mFilterDoc->document_element() : pugi::xml_node();
    mPresetsParentNode = pugi::xml_node();
    if (!mFilterDoc) {
        showApplicationErrorAlert(QStringLiteral("Error:"),
                                  QStringLiteral("XML doc parse error:%1").arg(parsed.error));
        return;
    }
    if (std::strcmp(mRootNode.name(), "Filter") != 0) {
        showApplicationErrorAlert(
            QStringLiteral("Error:"),
            QStringLiteral("Expected root=<Filter>, got <%1>, bailing out").arg(xmlText(mRootNode.name())));
        return;
    }
    // Sections run in document order, so a second Components element would replace the records of
    // the first.
    for (pugi::xml_node child : mRootNode.children()) {
        if (isElement(child, "Components"))
            processComponentsNode(child);
        else if (isElement(child, "Presets"))
            processPresetsNode(child);
        else if (isElement(child, "Information"))
            processInformationNode(child);
    }
    // Set after the loop, because Information may stand anywhere among the sections.
    mFilterInfoField->setText(filterInfoLine(mFilterName, mAuthor));
}

void BatchController::processComponentsNode(pugi::xml_node components)
{
    // Records first, then the table, then the editor page: the selected row may now stand for
    // another record or for none.
    mControlsArray = controlsFromComponents(components);
    mTableModel->reloadData();
    listClick();
}

void BatchController::processPresetsNode(pugi::xml_node presets)
{
    mPresetsParentNode = presets;
    mPresetCount = presetCount(presets);
    // Cleared first, since addItems() appends to what the menu already holds.
    mPresetsPopup->clear();
    mPresetsPopup->addItems(presetTitles(mPresetCount));
    if (mPresetCount > 0)
        mPresetsPopup->setCurrentIndex(0);
}

void BatchController::processInformationNode(pugi::xml_node information)
{
    mAuthor = getAttributeFromNode(information, "author");
    mFilterName = getAttributeFromNode(information, "name-en");
}

void BatchController::setCurrentPreset()
{
    // currentIndex() is -1 while the menu is empty.
    const int32_t presetIndex = mPresetsPopup->currentIndex();
    if (presetIndex > mPresetCount) {
        showApplicationErrorAlert(
            QStringLiteral("Opps - Bug!"),
            QStringLiteral("Opps: presetIndex (%1)  > mPresetCount (%2)").arg(presetIndex).arg(mPresetCount));
    }
}
