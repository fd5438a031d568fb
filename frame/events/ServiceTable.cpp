#include "frame/events/ServiceTable.h"

#include "frame/util/QVUtility.h"

namespace QVFramework {

EventDelegate ServiceFunction::CreateDelegate() const {
    if (type_ == nullptr) {
        throw EventException(QVUtility::Format(
            "No action type takes {0} parameters; a service takes at most 4.", parameterCount_));
    }
    return create_();
}

std::string ServiceFunction::JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += names[i];
    }
    return joined;
}

ServiceTable& ServiceTable::Program() {
    // Made on first use: registrars of other files may run before anything here is initialised.
    static ServiceTable* const table = new ServiceTable();
    return *table;
}

}  // namespace QVFramework
