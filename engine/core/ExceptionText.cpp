/*
 * Rethrows the stored exception, which must not be null, so that the catch clauses can sort it by
 * type.
 */
#include "engine/core/ExceptionText.h"

namespace engine {

std::string ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace engine
