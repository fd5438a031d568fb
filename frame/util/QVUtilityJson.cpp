#include "frame/util/QVUtilityJson.h"

#include <exception>

#include "frame/util/JsonHelper.h"

namespace QVFramework {

QVUtility::Json::IJsonHelper& QVUtility::Json::Helper() {
    // Made on first use, never replaced, never destroyed: threads still running at exit (the network's)
    // may be converting.
    static JsonHelper* const helper = new JsonHelper();
    return *helper;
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
