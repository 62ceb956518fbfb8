/*
 * Sorts a caught exception by type, by rethrowing it into a row of handlers.
 */
#include "hosting/CaughtText.h"

#include "HostError.h"

#include <new>

namespace qxhost {

// Needs a non-null pointer. The bad_alloc handler must precede that of its base, std::exception.
std::string caughtText(const std::exception_ptr& caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const HostError& error) {
        return error.what();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        return std::string("the plugin threw: \"") + error.what() + "\"";
    } catch (...) {
        return "the plugin threw something that is not a standard exception";
    }
}

} // namespace qxhost
