#pragma once

// Finding a library's or module's window resources. Files in resources/ (see docs/architecture.md):
//   dialogs/<id>.<lang>.txt    dialog templates (DialogTemplate.h)
//   menus/<id>.<lang>.txt      menus (CMenu.h)
//   accelerators/<id>.txt      accelerator tables (AcceleratorTable.h)
//   icons/<id>.<ext>           icons, bitmaps/<id>.<ext> bitmaps (png, bmp, ico, jpg, gif)
// A text resource is taken in the current language, else in English, else without a language
// ("<id>.txt"). Lookups try the thread's current resource module, then the program's own.

#include "platform/system/Export.h"
#include "platform/system/Resources.h"

#include <QPixmap>

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

struct TextResource {
    std::string_view text;
    resources::Module module = nullptr; // where it was found
};

// folder is "dialogs", "menus" or "accelerators".
ORVANTA_EXPORT std::optional<TextResource> findTextResource(std::string_view folder, unsigned id);
ORVANTA_EXPORT std::optional<TextResource> findTextResource(resources::Module module, std::string_view folder,
                                                            unsigned id);

// folder is "icons" or "bitmaps"; a null pixmap when there is none.
ORVANTA_EXPORT QPixmap loadImageResource(std::string_view folder, unsigned id);

// A string of the current resource module's table, else of the program's; empty when missing.
ORVANTA_EXPORT std::wstring loadResourceString(unsigned id);

} // namespace platform::ui
