/*
 * Registers two compiled-in Qt resource collections once, however often it is called;
 * Q_INIT_RESOURCE must not be used inside a namespace.
 */
#include "PageResources.h"

#include <QtGlobal>

static void InitCorlaWebResources()
{
    Q_INIT_RESOURCE(corla_web);
    Q_INIT_RESOURCE(corla);
}

namespace corla {

void InitPageResources()
{
    static const bool done = (InitCorlaWebResources(), true);
    (void)done;
}

}  // namespace corla
