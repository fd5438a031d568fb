#include "ui/InstallUi.h"

#include "frame/facade/QVFacade.h"
#include "ui/page/PageManager.h"

namespace QV {

void InstallUiManagers() {
    QVFacade::Install<NR::PageManager>();
}

}  // namespace QV
