#pragma once
// Two frames of a batch looked at together: their images side by side or
// as one image split by a line that can be dragged, and their values, those
// that differ between them highlighted. Left and Right step the right-hand
// frame through the frames the grid shows, in its order; Escape goes back.

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class ResultsFilterModel;
class ResultsModel;
class SplitImage;

class CompareView : public QWidget {
    Q_OBJECT
public:
    CompareView(ResultsModel& results, ResultsFilterModel& shown, QWidget* parent = nullptr);

    // The frames in rows `left` and `right` of the results.
    void compare(int left, int right);
    int leftRow() const { return mLeft; }
    int rightRow() const { return mRight; }
    // The right-hand frame `by` frames on in the grid's order; at either
    // end it stays.
    void stepRight(int by);
    // The names of the values that differ between the two frames.
    const QStringList& differing() const { return mDiffering; }

signals:
    void leaveRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showFrames();
    void showValues();

    ResultsModel& mResults;
    ResultsFilterModel& mShown;
    int mLeft = -1;
    int mRight = -1;
    QStringList mDiffering;
    QLabel* mTitle;
    QPushButton* mSplitButton;
    QStackedWidget* mImages;
    QLabel* mLeftImage;
    QLabel* mRightImage;
    SplitImage* mSplit;
    QLabel* mDifferLine;
    QTableWidget* mValues;
};
