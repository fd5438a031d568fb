/*
 * Carries device texts over to the record joined to errors and fatals; an empty one counts as set,
 * not null.
 */
#include "net/log/InitInfo.h"

namespace QV::Log {

void ExtraDeviceInfo::Init(const DeviceInfo& deviceInfo) {
    sm_id = deviceInfo.sm_id;
    app_version = deviceInfo.app_version;
    appsflyer_id = deviceInfo.appsflyer_id;
    device_model = deviceInfo.device_model;
    device_name = deviceInfo.device_name;
    os_version = deviceInfo.os_version;
}

}  // namespace QV::Log
