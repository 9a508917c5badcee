// Built as a test of tests/core is, this must not compile: those tests link
// kvbatch_core and the test environment alone, so no widget header is
// within their reach.
#include <QWidget>

int probe()
{
    return sizeof(QWidget);
}
