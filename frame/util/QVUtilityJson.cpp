#include "frame/util/QVUtilityJson.h"

#include <exception>

#include "frame/util/JsonHelper.h"

namespace QVFramework {

QVUtility::Json::IJsonHelper& QVUtility::Json::Helper() {
    static JsonHelper helper;  // installed on first use and never replaced
    return helper;
}

void QVUtility::Json::Rethrow(const char* message) {
    try {
        throw;
    } catch (const StageworkException&) {
        throw;
    } catch (const std::exception& caught) {
        throw StageworkException(QVUtility::Format(message, caught.what()), std::current_exception());
    } catch (...) {
        throw StageworkException(QVUtility::Format(message, "unknown exception"), std::current_exception());
    }
}

}  // namespace QVFramework
