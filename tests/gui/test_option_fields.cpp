// The batch option fields: the frame limit set by the suffix style, and the
// limits kept key by key while the user types.

#include "core/batch/option_limits.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"
#include "window/platform/number_formatter.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QtTest>

namespace {

// The window shown and active, so typing reaches the fields the way the
// user's keys do (focus first, then keys).
void showWindow(MainWindow& c)
{
    // Shown before any key is sent: qWaitForWindowActive needs a visible window, and an inactive
    // one gives no widget the keyboard focus that focusField() checks for. QVERIFY returns from
    // this helper alone, so after a failure the calling test runs on, already marked as failed.
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
}

// Null when no line edit in the window has that name. typing() takes its names from table rows, so
// it checks the result before using it.
QLineEdit* fieldNamed(MainWindow& c, const QString& name)
{
    return c.window()->findChild<QLineEdit*>(name);
}

// A fresh edit: the focus comes from elsewhere, as a click or Tab brings it.
void focusField(MainWindow& c, QLineEdit* field)
{
    // The table takes the focus first because Qt sends no focus-in event to a widget that already
    // has the focus. Without this step a second edit of the same field would not count as a fresh
    // one.
    child<QTableView>(c, "mList")->setFocus(Qt::TabFocusReason);
    field->setFocus(Qt::TabFocusReason);
    QVERIFY(QApplication::focusWidget() == field);
    // Focus that arrives by Tab selects the whole text of a QLineEdit, and the first key would
    // replace it. Moving to the end without a selection makes keys append: "100" and then "0" is
    // tried as "1000", not as "0".
    field->end(false);
}

// Changing the index from code does not emit activated(), the signal QComboBox keeps for the
// user's own choice, so the action is called by hand here. suffixPopupKeyRunsAction covers the way
// in which a real key has to start it.
void pickSuffixStyle(MainWindow& c, int index)
{
    child<QComboBox>(c, "mFileNameSuffixPopup")->setCurrentIndex(index);
    c.options().suffixStyleChanged();
}

}  // namespace

// Tests the limits in two layers. The table tests call the plain check functions with single
// texts; the others build a MainWindow of their own, send it keys, pastes, drops or style changes,
// and compare the field's text, the remembered text and the beeps counted by RecordingDesktop. Qt
// Test runs the private slots in the order declared here and pairs each test with the slot of the
// same name ending in _data.
class TestOptionFields : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test. Several tests rely on what a newly loaded window holds:
    // the first suffix style, 512 in the width field and 10 in the frame count.
    void initTestCase() { resetSettings(); }

    void frameLimits_data();
    void frameLimits();
    void acceptChecks_data();
    void acceptChecks();

    void startUpSetsLimitFromLayout();
    void suffixStyleSetsLimit_data();
    void suffixStyleSetsLimit();
    void suffixPopupKeyRunsAction();

    void typing_data();
    void typing();
    void rejectedKeyKeepsCursor();
    void otherFieldsAreNotChecked();
    void dropOnAnotherFieldChecksThatField();
    void refusedKeyPutsBackItsOwnFieldsText();
};

// Maps the popup's index to the highest frame count. An index outside 0 to 3 has no limit at all,
// which these rows write as 0.
void TestOptionFields::frameLimits_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("limit");

    QTest::newRow("numbered") << 0 << 999;
    QTest::newRow("four digits") << 1 << 9999;
    QTest::newRow("letters") << 2 << 25;
    QTest::newRow("six digits") << 3 << 999999;
    // QComboBox reports -1 as its current index when nothing is selected, so this value can reach
    // the function in normal use.
    QTest::newRow("no selection") << -1 << 0;
    QTest::newRow("beyond the styles") << 4 << 0;
}

void TestOptionFields::frameLimits()
{
    QFETCH(int, index);
    QFETCH(int, limit);
    // value_or(0) turns "no limit" into a number the table can hold. None of the four styles has
    // the limit 0, so the two cases stay apart.
    QCOMPARE(frameLimitForSuffixStyle(index).value_or(0), limit);
}

// One table serves four check functions, chosen by the field column. The limit counts for the
// frames rows alone; the other rows carry 0. Accepted means that the text may stand in the field
// while the user types, not that a batch could start with it.
void TestOptionFields::acceptChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("accepted");

    // 32 characters is the longest prefix: this row and the next stand on either side of that
    // border.
    QTest::newRow("prefix of 32") << "prefix" << QString(32, u'p') << 0 << true;
    QTest::newRow("prefix of 33") << "prefix" << QString(33, u'p') << 0 << false;
    QTest::newRow("prefix empty") << "prefix"
                                  << "" << 0 << true;
    // A prefix starts a file name in the output folder; a setup file keeps
    // the same rule, so every prefix the window takes can be saved and opened.
    QTest::newRow("prefix with a slash") << "prefix"
                                         << "../img" << 0 << false;
    // Control characters are refused wherever they stand in the text, since a paste can bring what
    // a key would not.
    QTest::newRow("prefix with a pasted line break") << "prefix"
                                                     << "img\nx" << 0 << false;
    QTest::newRow("prefix with a tab") << "prefix"
                                       << "img\t" << 0 << false;
    // DEL has the code 127, above the printable ASCII characters, so a test for codes below the
    // space would let it through. The "~" accepted two rows further down is 126, its direct
    // neighbour.
    QTest::newRow("prefix with a DEL") << "prefix"
                                       << "img\x7f" << 0 << false;
    QTest::newRow("prefix with spaces and accents") << "prefix" << QString::fromUtf8("Été 2 ~x") << 0 << true;
    QTest::newRow("frames 999") << "frames"
                                << "999" << 999 << true;
    QTest::newRow("frames 1000, too long") << "frames"
                                           << "1000" << 999 << false;
    // Length and value are separate rules. "0999" has the value 999, which fits, but four
    // characters where the limit 999 has three.
    QTest::newRow("frames 0999, value fits but too long") << "frames"
                                                          << "0999" << 999 << false;
    // The limit 25 allows two characters, so "26" passes the length rule and fails on its value.
    // "09" in the next row passes both, because it counts as 9.
    QTest::newRow("frames 26 above 25") << "frames"
                                        << "26" << 25 << false;
    QTest::newRow("frames 09 within 25") << "frames"
                                         << "09" << 25 << true;
    // A batch has at least one frame: the minus sign is refused.
    QTest::newRow("frames -5") << "frames"
                               << "-5" << 25 << false;
    // The sign is refused even with no digit after it, which is what stops it at the first key
    // when a user starts to type "-5".
    QTest::newRow("frames minus alone") << "frames"
                                        << "-" << 25 << false;
    QTest::newRow("frames 9999 within 9999") << "frames"
                                             << "9999" << 9999 << true;
    // Digits only: "2x" once rendered two frames, "abc" one.
    QTest::newRow("frames with letters") << "frames"
                                         << "2x" << 25 << false;
    QTest::newRow("frames of letters") << "frames"
                                       << "abc" << 999 << false;
    QTest::newRow("frames with a space") << "frames"
                                         << "1 0" << 999 << false;
    QTest::newRow("frames with a plus sign") << "frames"
                                             << "+5" << 999 << false;
    QTest::newRow("frames with a decimal point") << "frames"
                                                 << "2.5" << 999 << false;
    // U+0663 is a decimal digit in Unicode, and Qt's QChar::isDigit() says so too. The field takes
    // the characters 0 to 9 alone.
    QTest::newRow("frames in Arabic-Indic digits") << "frames" << QString::fromUtf8("\u0663") << 999 << false;
    // While the user types the field may be empty or 0; Start refuses both.
    QTest::newRow("frames empty") << "frames"
                                  << "" << 999 << true;
    QTest::newRow("frames 0") << "frames"
                              << "0" << 999 << true;
    QTest::newRow("size 65535") << "size"
                                << "65535" << 0 << true;
    // Five characters, so the length rule lets it pass, and one above the largest size: the value
    // rule has to catch it. The next row has six characters and is too long already.
    QTest::newRow("size 65536, value") << "size"
                                       << "65536" << 0 << false;
    QTest::newRow("size 100000, length") << "size"
                                         << "100000" << 0 << false;
    QTest::newRow("size 99999, value") << "size"
                                       << "99999" << 0 << false;
    // A size may carry a plus sign, unlike a frame count or a seed, and the sign counts as one of
    // the five characters.
    QTest::newRow("size with sign") << "size"
                                    << "+6553" << 0 << true;
    // At least 1: a width of 0 rendered images one pixel wide.
    QTest::newRow("size 0") << "size"
                            << "0" << 0 << false;
    // Zero is refused by its value, not its spelling: "00" and "+0" fail as "0" does, while "01"
    // further down has the value 1 and passes.
    QTest::newRow("size 00") << "size"
                             << "00" << 0 << false;
    QTest::newRow("size +0") << "size"
                             << "+0" << 0 << false;
    QTest::newRow("size -5") << "size"
                             << "-5" << 0 << false;
    QTest::newRow("size 1") << "size"
                            << "1" << 0 << true;
    QTest::newRow("size 01") << "size"
                             << "01" << 0 << true;
    // Empty has to pass, or a user could not clear the field to type another size.
    QTest::newRow("size empty") << "size"
                                << "" << 0 << true;
    QTest::newRow("seed empty") << "seed"
                                << "" << 0 << true;
    // The largest number that 32 unsigned bits hold, 2 to the power of 32 less 1. The next row is
    // one more.
    QTest::newRow("seed 4294967295") << "seed"
                                     << "4294967295" << 0 << true;
    QTest::newRow("seed 4294967296, beyond 32 bits") << "seed"
                                                     << "4294967296" << 0 << false;
    QTest::newRow("seed with a sign") << "seed"
                                      << "+5" << 0 << false;
    QTest::newRow("seed with a letter") << "seed"
                                        << "12a" << 0 << false;
}

// Sends each row to the check its field name stands for. The last branch takes every name not
// listed above it, so a new kind of field needs a branch of its own or its rows are judged as
// image sizes.
void TestOptionFields::acceptChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(bool, accepted);
    if (field == "prefix")
        QCOMPARE(prefixAccepted(text), accepted);
    else if (field == "frames")
        QCOMPARE(frameCountAccepted(text, limit), accepted);
    else if (field == "seed")
        QCOMPARE(seedAccepted(text), accepted);
    else
        QCOMPARE(imageSizeAccepted(text), accepted);
}

void TestOptionFields::startUpSetsLimitFromLayout()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // The format keeps its %1 although the label already shows the filled text. Each later change
    // of limit can then be filled into the format again; a label text such as "(at most 999)"
    // would have no place left for the number.
    QCOMPARE(c.options().frameLimitFormat(), "(at most %1)");
    QCOMPARE(child<QComboBox>(c, "mFileNameSuffixPopup")->currentIndex(), 0);
    QCOMPARE(c.options().frameLimit(), 999);
    QCOMPARE(child<QLabel>(c, "mFrameMaxField")->text(), "(at most 999)");
    // QCOMPARE wants the same type on both sides, so the expected value is written as the optional
    // that maximum() returns. An empty optional would mean that the field has no maximum.
    QCOMPARE(NumberFormatter::of(child<QLineEdit>(c, "mFrameCountField"))->maximum(), std::optional<double>(999));
    // Asking twice for the same field gives the same formatter. Otherwise a maximum set through
    // one call would be missing from what the next call returns.
    QCOMPARE(NumberFormatter::of(child<QLineEdit>(c, "mFrameCountField")),
             NumberFormatter::of(child<QLineEdit>(c, "mFrameCountField")));
}

// The styles are picked one after the other, and limit and framesAfter describe the state after
// the last of them. A count above the new limit is lowered to it; no change of style raises a
// count.
void TestOptionFields::suffixStyleSetsLimit_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QList<int>>("styles");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("framesAfter");

    QTest::newRow("letters lower the count") << "500" << QList<int>{2} << 25 << "25";
    // Letters cut 500 to 25. The numbered style then allows 999 again, but the earlier 500 is not
    // remembered, so 25 stays.
    QTest::newRow("a wider limit does not raise it") << "500" << QList<int>{2, 0} << 999 << "25";
    QTest::newRow("smaller count stays") << "12" << QList<int>{2} << 25 << "12";
    QTest::newRow("count at the limit stays") << "25" << QList<int>{2} << 25 << "25";
    QTest::newRow("four digits") << "5000" << QList<int>{1} << 9999 << "5000";
    // 5000 fits the 9999 of the first style and stays as it is; the second style then lowers it to
    // 999.
    QTest::newRow("four digits, then numbered") << "5000" << QList<int>{1, 0} << 999 << "999";
    // With index -1 there is no new limit to take, so the 25 from the style before stays in force
    // rather than falling to 0.
    QTest::newRow("no selection keeps the limit") << "500" << QList<int>{2, -1} << 25 << "25";
    // The number at the start counts: 30 is above 25, so the whole text, words included, gives way
    // to "25".
    QTest::newRow("text after the number") << "30 frames" << QList<int>{2} << 25 << "25";
}

void TestOptionFields::suffixStyleSetsLimit()
{
    QFETCH(QString, frames);
    QFETCH(QList<int>, styles);
    QFETCH(int, limit);
    QFETCH(QString, framesAfter);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // Text set by the program is not checked as typing is. That lets a row start with "5000" while
    // the limit is still 999, or with letters in the field.
    child<QLineEdit>(c, "mFrameCountField")->setText(frames);
    for (int style : styles)
        pickSuffixStyle(c, style);
    // The limit is held in several places: the options object, the label and the field's
    // formatter. The checks down to the formatter fail if a change of style leaves one of them
    // behind.
    QCOMPARE(c.options().frameLimit(), limit);
    QCOMPARE(child<QLabel>(c, "mFrameMaxField")->text(), QStringLiteral("(at most %1)").arg(limit));
    QCOMPARE(NumberFormatter::of(child<QLineEdit>(c, "mFrameCountField"))->maximum(), std::optional<double>(limit));
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), framesAfter);
    // The system's own changes are not keystrokes: no beep.
    QCOMPARE(desktop.beeps, 0);
}

// Leaves out the call to suffixStyleChanged() that pickSuffixStyle() makes, so the count can
// change here only if the key itself starts the action.
void TestOptionFields::suffixPopupKeyRunsAction()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showWindow(c);
    child<QLineEdit>(c, "mFrameCountField")->setText("100");
    child<QComboBox>(c, "mFileNameSuffixPopup")->setFocus();
    // The letters, the entry before the last.
    QTest::keyClick(child<QComboBox>(c, "mFileNameSuffixPopup"), Qt::Key_End);
    // End goes to index 3, whose limit of 999999 leaves the 100 alone. Up then goes to index 2,
    // and the limit of 25 lowers the count.
    QTest::keyClick(child<QComboBox>(c, "mFileNameSuffixPopup"), Qt::Key_Up);
    QCOMPARE(child<QComboBox>(c, "mFileNameSuffixPopup")->currentIndex(), 2);
    QCOMPARE(c.options().frameLimit(), 25);
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), "25");
}

// Each row types its keys one at a time after the start text. A refused key costs one beep and
// leaves the text as it was, so shown is the start text plus the accepted keys, and beeps counts
// the others.
void TestOptionFields::typing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QString>("hint");  // shown below the field after a refused key; empty: none

    const QString frames999 = QStringLiteral("Frames: digits only, at most 999");
    const QString frames25 = QStringLiteral("Frames: digits only, at most 25");
    const QString width = QStringLiteral("Width: from 1 to 65535 pixels");
    const QString height = QStringLiteral("Height: from 1 to 65535 pixels");
    const QString prefix = QStringLiteral("Prefix: at most 32 characters, and no \"/\"");
    QTest::newRow("fourth digit") << "mFrameCountField" << 0 << "100"
                                  << "0"
                                  << "100" << 1 << frames999;
    QTest::newRow("999 fills the field") << "mFrameCountField" << 0 << ""
                                         << "999"
                                         << "999" << 0 << "";
    // "0", "09" and "099" are accepted on the way. The last 9 would make four characters, so it is
    // refused although the value would be 999.
    QTest::newRow("leading zero refused by length") << "mFrameCountField" << 0 << ""
                                                    << "0999"
                                                    << "099" << 1 << frames999;
    QTest::newRow("letters: 26 refused") << "mFrameCountField" << 2 << ""
                                         << "26"
                                         << "2" << 1 << frames25;
    QTest::newRow("letters: 09 accepted") << "mFrameCountField" << 2 << ""
                                          << "09"
                                          << "09" << 0 << "";
    QTest::newRow("minus sign refused") << "mFrameCountField" << 2 << ""
                                        << "-5"
                                        << "5" << 1 << frames25;
    QTest::newRow("four digit style") << "mFrameCountField" << 1 << ""
                                      << "99999"
                                      << "9999" << 1 << QStringLiteral("Frames: digits only, at most 9999");
    QTest::newRow("letters refused") << "mFrameCountField" << 0 << "1"
                                     << "a2b"
                                     << "12" << 2 << frames999;
    QTest::newRow("space refused") << "mFrameCountField" << 0 << ""
                                   << "1 0"
                                   << "10" << 1 << frames999;
    // Every rejected key falls back to the last accepted text; the next
    // accepted key builds on it.
    QTest::newRow("after a rejection") << "mFrameCountField" << 0 << ""
                                       << "12345\b9"
                                       << "129" << 2 << frames999;
    // The 31 characters and "x" make 32, the longest prefix, so "y" is the key refused.
    QTest::newRow("prefix 33rd character")
        << "mFileNamePrefixField" << 0 << QString(31, u'p') << "xy" << QString(31, u'p') + "x" << 1 << prefix;
    QTest::newRow("prefix path separator") << "mFileNamePrefixField" << 0 << ""
                                           << "../esc"
                                           << "..esc" << 1 << prefix;
    QTest::newRow("width 65535") << "mWidthField" << 0 << ""
                                 << "65535"
                                 << "65535" << 0 << "";
    QTest::newRow("width 65536") << "mWidthField" << 0 << ""
                                 << "65536"
                                 << "6553" << 1 << width;
    QTest::newRow("width 0") << "mWidthField" << 0 << ""
                             << "0"
                             << "" << 1 << width;
    // The refused 0 leaves an empty field, not a stuck one: the 1 is then checked as "1".
    QTest::newRow("width 0 then 1") << "mWidthField" << 0 << ""
                                    << "01"
                                    << "1" << 1 << width;
    QTest::newRow("height 100000") << "mHeightField" << 0 << ""
                                   << "100000"
                                   << "10000" << 1 << height;
    // Zeros are fine behind other digits: 5120 and 51200 are accepted, and the third zero would
    // make 512000.
    QTest::newRow("height keeps its text") << "mHeightField" << 0 << "512"
                                           << "000"
                                           << "51200" << 1 << height;
}

void TestOptionFields::typing()
{
    QFETCH(QString, field);
    QFETCH(int, style);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(int, beeps);
    QFETCH(QString, hint);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showWindow(c);
    // The style comes before the start text. Its limit is then in force for the keys, and any
    // lowering of the count meets the text the window was loaded with, not the row's own.
    pickSuffixStyle(c, style);
    QLineEdit* edited = fieldNamed(c, field);
    QVERIFY(edited);
    edited->setText(start);
    focusField(c, edited);
    // Checked before the first key: this remembered text is what a refused key would put back.
    QCOMPARE(c.options().textBeforeEdit(), start);
    // Sends a press and a release for each character, and "\b" arrives as Backspace. In the row
    // "after a rejection", 4 and 5 are each refused on top of "123", Backspace leaves "12", and 9
    // makes "129" with two beeps.
    QTest::keyClicks(edited, keys);
    QCOMPARE(edited->text(), shown);
    QCOMPARE(desktop.beeps, beeps);
    // The remembered text moves along with every accepted key. If it stayed at the start text, a
    // refusal late in the edit would throw away the accepted keys before it.
    QCOMPARE(c.options().textBeforeEdit(), shown);
    // Most desktops play no bell: the limit shows below the field, and
    // stays through the key's release.
    const QLabel* note = c.window()->findChild<QLabel*>(QStringLiteral("fieldHint"));
    QVERIFY(note);
    QCOMPARE(note->isVisible(), !hint.isEmpty());
    if (!hint.isEmpty()) {
        QCOMPARE(note->text(), hint);
        // The field's lower edge is mapped to screen coordinates for the comparison. geometry() is
        // in those coordinates for a widget that is a window of its own, not for a child placed
        // inside another widget.
        QVERIFY(note->geometry().top() >= edited->mapToGlobal(QPoint(0, edited->height())).y());
    }
}

void TestOptionFields::rejectedKeyKeepsCursor()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showWindow(c);
    child<QLineEdit>(c, "mFrameCountField")->setText("100");
    focusField(c, child<QLineEdit>(c, "mFrameCountField"));
    // Between the 1 and the first 0, so that the 5 would make "1500", one character too many.
    child<QLineEdit>(c, "mFrameCountField")->setCursorPosition(1);
    QTest::keyClick(child<QLineEdit>(c, "mFrameCountField"), Qt::Key_5);
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), "100");
    // setText() on a QLineEdit moves the cursor to the end, so putting the old text back is not
    // enough: the position before the key, 1 and not 3, has to be restored as well.
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->cursorPosition(), 1);
    // Deleting the 1 is accepted; typing 9 there then gives 900.
    QTest::keyClick(child<QLineEdit>(c, "mFrameCountField"), Qt::Key_Backspace);
    // Backspace has left "00", which is accepted because a frame count may be 0 while the user
    // types. The cursor is now at the start, so the 9 lands before both zeros.
    QTest::keyClick(child<QLineEdit>(c, "mFrameCountField"), Qt::Key_9);
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), "900");
    QCOMPARE(desktop.beeps, 1);

    // A paste over the whole text that is refused puts the old text back.
    QApplication::clipboard()->setText("123456");
    // With everything selected the paste replaces "900" in a single edit. The six characters are
    // refused together, with one more beep, and not cut down to the part that would fit.
    child<QLineEdit>(c, "mFrameCountField")->selectAll();
    QTest::keyClick(child<QLineEdit>(c, "mFrameCountField"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), "900");
    QCOMPARE(desktop.beeps, 2);
}

void TestOptionFields::otherFieldsAreNotChecked()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showWindow(c);
    child<QLineEdit>(c, "mFrameCountField")->setText("7");
    // Makes "7" the remembered text. Moving on to the quality field must not replace it, which the
    // last check of this test shows.
    focusField(c, child<QLineEdit>(c, "mFrameCountField"));
    focusField(c, child<QLineEdit>(c, "mJPEG_QualityField"));
    // Nine digits are more than the frame count or a size would take here, so a check applied to
    // this field by mistake would beep.
    QTest::keyClicks(child<QLineEdit>(c, "mJPEG_QualityField"), "123456789");
    QCOMPARE(desktop.beeps, 0);
    // A field that does not report leaves the remembered text alone.
    c.options().controlTextDidChange(child<QLineEdit>(c, "mJPEG_QualityField"));
    // The handler was called directly with the quality field. Had it accepted the sender, the
    // remembered text would now be that field's digits.
    QCOMPARE(c.options().textBeforeEdit(), "7");
}

void TestOptionFields::dropOnAnotherFieldChecksThatField()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showWindow(c);
    child<QLineEdit>(c, "mFileNamePrefixField")->setText("img");
    child<QLineEdit>(c, "mWidthField")->setText("512");
    // Gives the prefix field the focus, so that its "img" is the remembered text when the drop
    // reaches the other field.
    focusField(c, child<QLineEdit>(c, "mFileNamePrefixField"));

    // Text dragged onto the width field while the prefix is being edited.
    QMimeData text;
    text.setText("999999");
    const QPoint at = child<QLineEdit>(c, "mWidthField")->rect().center();
    // A real drag enters a widget before it drops there, and the test sends both events in that
    // order, at the same point inside the width field.
    QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child<QLineEdit>(c, "mWidthField"), &enter);
    QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child<QLineEdit>(c, "mWidthField"), &drop);
    // Both fields are compared because a refusal that used the remembered text of the focused
    // field would write "img" into the width.
    QCOMPARE(child<QLineEdit>(c, "mWidthField")->text(), "512");
    QCOMPARE(child<QLineEdit>(c, "mFileNamePrefixField")->text(), "img");
    QCOMPARE(desktop.beeps, 1);
    // The width field is now the one being edited: a key refused there
    // puts back its own text too.
    QVERIFY(QApplication::focusWidget() == child<QLineEdit>(c, "mWidthField"));
    child<QLineEdit>(c, "mWidthField")->end(false);
    // "5129" and "51299" are accepted; the third 9 would make 512999, so it alone is refused and
    // adds the second beep.
    QTest::keyClicks(child<QLineEdit>(c, "mWidthField"), "999");
    QCOMPARE(child<QLineEdit>(c, "mWidthField")->text(), "51299");
    QCOMPARE(desktop.beeps, 2);
}

// Keys that reach a field which never had the focus (the window is not
// active), after another field was edited: a refused one puts back this
// field's text, not the other's.
void TestOptionFields::refusedKeyPutsBackItsOwnFieldsText()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    // The window is loaded but not shown, so no field receives the focus and the remembered text
    // cannot come from a focus change.
    c.loadWindow();
    QTest::keyClicks(child<QLineEdit>(c, "mWidthField"), QStringLiteral("0"));
    QCOMPARE(child<QLineEdit>(c, "mWidthField")->text(), QStringLiteral("5120"));
    // The width field was edited last and holds "5120". The refused letter must bring back the
    // "10" this field was loaded with.
    QTest::keyClicks(child<QLineEdit>(c, "mFrameCountField"), QStringLiteral("x"));
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), QStringLiteral("10"));
    QCOMPARE(desktop.beeps, 1);
    // kvbatch's own change to a field is what the next refused key keeps.
    child<QComboBox>(c, "mFileNameSuffixPopup")->setCurrentIndex(2);
    c.options().suffixStyleChanged();
    // Replaces the 10, which the limit of 25 had left alone, without a key. The 9 would then make
    // "79", above 25, and the text to go back to is "7", not the older "10".
    child<QLineEdit>(c, "mFrameCountField")->setText(QStringLiteral("7"));
    QTest::keyClicks(child<QLineEdit>(c, "mFrameCountField"), QStringLiteral("9"));
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), QStringLiteral("7"));
    QCOMPARE(desktop.beeps, 2);
}

// Supplies main() with the application object that widgets need. The .moc file is included below
// it because the class with Q_OBJECT is defined in this .cpp file and not in a header.
QTEST_MAIN(TestOptionFields)
#include "test_option_fields.moc"
