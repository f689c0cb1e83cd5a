/*
 * Fetches the module's texts by number from the "vicompare" string resources.
 */
#include "vicompare/ViStrings.h"

#include "platform/system/Resources.h"

namespace VICOMPARE {

std::wstring moduleString(unsigned id) {
    return platform::resources::loadString("vicompare", id);
}

} // namespace VICOMPARE
