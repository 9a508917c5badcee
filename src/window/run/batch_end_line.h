#pragma once
// The line beside Start that says how the last batch ended and where its
// images went ("Done: 60 images in batch-004 — Show Results · Show in
// Folder"), until the next change to the batch. A batch put into a new
// folder would otherwise land there unannounced, and a short batch's sheet
// closes before anyone reads it.

#include <QLabel>
#include <QString>

class BatchEndLine : public QLabel {
    Q_OBJECT
public:
    explicit BatchEndLine(QWidget* parent = nullptr);

    // `how` the batch ended ("Done: 3 images", "Aborted: 1 of 3 images
    // written"), then the folder it went into, with Show in Folder, and
    // Show Results when `hasResults` (its manifest is there).
    void showEnd(const QString& how, const QString& folder, bool hasResults);
    // Nothing said: the batch has changed since.
    void clearEnd();

    // The folder the line names, empty when it says nothing.
    const QString& folder() const { return mFolder; }

signals:
    void resultsAsked(const QString& folder);
    void folderAsked(const QString& folder);

private:
    QString mFolder;
};
