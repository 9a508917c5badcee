#include "window/main_window/kvbatch_icon.h"

#include <QString>

QIcon kvbatchIcon()
{
    // The resources sit in a static library: nothing else pulls their
    // registration into the program, so it is done here by name.
    Q_INIT_RESOURCE(kvbatch);
    return QIcon(QStringLiteral(":/icons/kvbatch.png"));
}
