#pragma once
// The range editor pages, one per control type: each its own form, all
// behind one small interface. A page shows a row's mode and range, says why
// what it shows cannot be saved, and saves it into a row; it tells when the
// user changed it and when they asked to save it.

#include "core/filter/control_record.h"

#include <QString>
#include <QWidget>
#include <memory>

class DoubleSlider;
class QComboBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Ui {
class SliderPage;
class IntSliderPage;
class AnglePage;
class CheckboxPage;
class VariationsPage;
}  // namespace Ui

class EditorPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The row's mode and range shown, within its control's limits: the ones
    // a setup file's values are held to when it is opened.
    virtual void loadRecord(const ControlRecord& record) = 0;
    // Why the page cannot be saved into `record` as it stands, or "".
    virtual QString problem(const ControlRecord& record) const = 0;
    // `record` as a save of the page leaves it, its running value started
    // again at From (or a List's first value); false when the page holds no
    // range From is below.
    virtual bool saveInto(ControlRecord& record) const = 0;

signals:
    // The user changed the page.
    void edited();
    // The user chose a mode, after edited().
    void modeChosen();
    // A field's edit is finished; `message`, when not empty, says why its
    // text was put back.
    void fieldFinished(const QString& message);
    // The Save button, or Enter in one of the page's fields.
    void saveClicked();
};

// A page of From and To sliders with their fields, a mode pop-up, the field
// of List mode's values, shown in place of From and To while List is chosen,
// and Grid's count of steps, shown while Grid is. The check box page has the
// mode and the list only.
class RangePage : public EditorPage {
    Q_OBJECT
public:
    using EditorPage::EditorPage;

    void loadRecord(const ControlRecord& record) override;
    QString problem(const ControlRecord& record) const override;
    bool saveInto(ControlRecord& record) const override;

protected:
    struct Widgets {
        QComboBox* mode = nullptr;
        QPushButton* save = nullptr;
        DoubleSlider* fromSlider = nullptr;
        QLineEdit* fromField = nullptr;
        DoubleSlider* toSlider = nullptr;
        QLineEdit* toField = nullptr;
        QLineEdit* listField = nullptr;
        QWidget* listLabel = nullptr;
        QWidget* fromLabel = nullptr;
        QWidget* toLabel = nullptr;
        // Grid's count of steps, shown beside the range while Grid is
        // chosen; none on the pages whose Grid has no steps to give.
        QSpinBox* stepsField = nullptr;
        QWidget* stepsLabel = nullptr;
        // Slider and Angle save single-precision values, the others whole
        // numbers.
        bool singlePrecision = false;
    };
    // The page's widgets, from its form; connects them.
    void takeWidgets(const Widgets& widgets);

private:
    // The mode the pop-up shows: its entries carry their modes, so a page
    // need not offer every mode to keep their numbers.
    int32_t chosenMode() const;
    bool listChosen() const;
    void showModeFields();
    void keepInStep(QLineEdit* field, DoubleSlider* slider, const char* name);

    Widgets w;
};

class SliderPage : public RangePage {
    Q_OBJECT
public:
    explicit SliderPage(QWidget* parent = nullptr);
    ~SliderPage() override;

private:
    std::unique_ptr<Ui::SliderPage> ui;
};

class IntSliderPage : public RangePage {
    Q_OBJECT
public:
    explicit IntSliderPage(QWidget* parent = nullptr);
    ~IntSliderPage() override;

private:
    std::unique_ptr<Ui::IntSliderPage> ui;
};

class AnglePage : public RangePage {
    Q_OBJECT
public:
    explicit AnglePage(QWidget* parent = nullptr);
    ~AnglePage() override;

private:
    std::unique_ptr<Ui::AnglePage> ui;
};

class CheckboxPage : public RangePage {
    Q_OBJECT
public:
    explicit CheckboxPage(QWidget* parent = nullptr);
    ~CheckboxPage() override;

private:
    std::unique_ptr<Ui::CheckboxPage> ui;
};

class VariationsPage : public RangePage {
    Q_OBJECT
public:
    explicit VariationsPage(QWidget* parent = nullptr);
    ~VariationsPage() override;

private:
    std::unique_ptr<Ui::VariationsPage> ui;
};
