#pragma once
// What the window tests reach the main window by: its parts, through their
// interfaces, and its widgets, by the object names its forms give them.

#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_presenter.h"
#include "window/main_window/main_window.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/platform/double_slider.h"
#include "window/platform/eliding_label.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"
#include "window/setup/settings_file.h"
#include "window/setup/setup_document.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QString>
#include <QTableView>
#include <QtGlobal>
#include <cstdint>

// The one child of `window` named `name`, of type T. A name that is missing
// or taken twice is a fault of the test or of the forms: it stops the test
// program with the name.
template <class T>
T* child(const QObject& window, const QString& name)
{
    const QList<T*> found = window.findChildren<T*>(name);
    if (found.size() != 1)
        qFatal("%d children named %s", int(found.size()), qPrintable(name));
    return found.first();
}

// The range editor page for a control of `type`: its mode pop-up, From and
// To fields (none on the check box page), List's values field and its Save
// button.
struct EditorPageWidgets {
    QComboBox* mode = nullptr;
    QLineEdit* from = nullptr;
    QLineEdit* to = nullptr;
    QLineEdit* list = nullptr;
    QPushButton* save = nullptr;
};
EditorPageWidgets editorPage(const QObject& window, int32_t type);
