#include "platform/ui/ResourceLoader.h"

#include "platform/ui/ResourceModuleScope.h"

#include <array>

namespace platform::ui {

namespace {

std::optional<TextResource> findIn(resources::Module module, std::string_view folder, unsigned id) {
    const std::string base = std::string(folder) + "/" + std::to_string(id);
    const std::string language = resources::currentLanguage();
    for (const std::string& name : {base + "." + language + ".txt", base + ".en.txt", base + ".txt"}) {
        if (auto text = resources::findFile(module, name))
            return TextResource{*text, module};
    }
    return std::nullopt;
}

// The modules a lookup tries, in order: the thread's current one, then the program's.
std::array<resources::Module, 2> searchOrder() {
    return {currentResourceModule(), nullptr};
}

} // namespace

std::optional<TextResource> findTextResource(resources::Module module, std::string_view folder, unsigned id) {
    return findIn(module, folder, id);
}

std::optional<TextResource> findTextResource(std::string_view folder, unsigned id) {
    const auto order = searchOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && order[i] == order[0])
            continue;
        if (auto found = findIn(order[i], folder, id))
            return found;
    }
    return std::nullopt;
}

QPixmap loadImageResource(std::string_view folder, unsigned id) {
    const std::string base = std::string(folder) + "/" + std::to_string(id) + ".";
    // An image with words on it has a copy per language ("151.ru.png"); the plain one serves the rest.
    const std::string localized = base + resources::currentLanguage() + ".";
    const auto order = searchOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && order[i] == order[0])
            continue;
        for (const std::string& name : {localized, base})
            for (const char* extension : {"png", "bmp", "ico", "jpg", "gif"}) {
                auto data = resources::findFile(order[i], name + extension);
                if (!data)
                    continue;
                // Read as the file says: guessing the format loads and asks every image plug-in, a
                // cost the program's first frame would wait for.
                QPixmap pixmap;
                if (pixmap.loadFromData(reinterpret_cast<const uchar*>(data->data()), uint(data->size()), extension))
                    return pixmap;
            }
    }
    return {};
}

std::wstring loadResourceString(unsigned id) {
    const auto order = searchOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && order[i] == order[0])
            continue;
        std::wstring text = resources::loadString(order[i], id);
        if (!text.empty())
            return text;
    }
    return {};
}

} // namespace platform::ui
