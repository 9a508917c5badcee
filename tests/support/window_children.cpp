/*
 * Finds the widgets of one range editor page by building their object names from the control type.
 */
#include "support/window_children.h"

#include "core/filter/control_record.h"

EditorPageWidgets editorPage(const QObject& window, int32_t type)
{
    // The pages' fields are named by a prefix of the control type's.
    const char* prefix = "VAR";
    // A type without a case of its own keeps VAR.
    switch (type) {
    case Slider: prefix = "SL"; break;
    case IntSlider: prefix = "ISL"; break;
    case Angle: prefix = "ASL"; break;
    case Checkbox: prefix = "CHK"; break;
    default: break;
    }
    const auto named = [prefix](const char* format) {
        // For a Slider, `m%_FromField` becomes `mSL_FromField`.
        return QString::fromLatin1(format).replace(u'%', QLatin1String(prefix));
    };
    EditorPageWidgets page;
    page.mode = child<QComboBox>(window, named("m%_SliderMode"));
    page.save = child<QPushButton>(window, named("save%Button"));
    // child() stops the program on a missing name, so the check box page is not asked for From and
    // To, which stay null.
    if (type != Checkbox) {
        page.from = child<QLineEdit>(window, named("m%_FromField"));
        page.to = child<QLineEdit>(window, named("m%_ToField"));
    }
    page.list = child<QLineEdit>(window, named("m%_ListField"));
    return page;
}
