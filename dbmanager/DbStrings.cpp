/*
 * Looks up the program's texts by number in the "dbmanager" string resources.
 */
#include "dbmanager/DbStrings.h"

#include "platform/system/Resources.h"

namespace DBMANAGER {

std::wstring programString(unsigned id) {
    return platform::resources::loadString("dbmanager", id);
}

} // namespace DBMANAGER
