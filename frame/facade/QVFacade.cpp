#include "frame/facade/QVFacade.h"

namespace QV {

QVFacade::ManagerFields& QVFacade::Fields() {
    static ManagerFields* const fields = new ManagerFields();
    return *fields;
}

void QVFacade::Init() {
    ManagerFields& f = Fields();
    if (f.inited) return;
    f.inited = true;
    detail::ManagerSlotBase* const order[] = {
        &f.updates,       &f.wnetMgr,       &f.resMgr,          &f.resPreloader,
        &f.objectPoolMgr, &f.effMgr,        &f.languageManager, &f.configAssetManager,
        &f.pageMgr,       &f.cameraManager,
    };
    for (detail::ManagerSlotBase* slot : order) {
        slot->Create();
        if (ManagerBase* manager = slot->Manager()) manager->Init();
    }
}

void QVFacade::Update() {
    ManagerFields& f = Fields();
    // The pool, language and display managers do no per-frame work.
    const detail::ManagerSlotBase* const order[] = {
        &f.resMgr, &f.wnetMgr, &f.effMgr, &f.resPreloader, &f.updates, &f.pageMgr, &f.cameraManager,
    };
    for (const detail::ManagerSlotBase* slot : order) {
        // Each field is read when its turn comes: an update may tear the facade down.
        if (const auto manager = slot->Hold()) manager->Update();
    }
}

void QVFacade::UnInit() {
    ManagerFields& f = Fields();
    f.inited = false;
    // Effects go back to the preloader, pages and the preloader unload through the resource manager: each
    // manager outlives those destroyed before it, and the resource manager goes last.
    detail::ManagerSlotBase* const order[] = {
        &f.effMgr,  &f.pageMgr, &f.configAssetManager, &f.resPreloader,  &f.objectPoolMgr,
        &f.wnetMgr, &f.updates, &f.languageManager,    &f.cameraManager, &f.resMgr,
    };
    for (detail::ManagerSlotBase* slot : order) {
        if (const auto manager = slot->Hold()) manager->Destroy();
        slot->Reset();
    }
}

}  // namespace QV
