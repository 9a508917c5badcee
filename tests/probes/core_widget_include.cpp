// Built against kvbatch_core alone, this must not compile: the core links
// no widget library, so no widget header is within its reach.
#include <QWidget>

int probe()
{
    return sizeof(QWidget);
}
