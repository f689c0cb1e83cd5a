#include "platform/ui/ModalHook.h"

namespace platform::ui {

namespace {

ModalHook& hook() {
    static ModalHook instance;
    return instance;
}

} // namespace

void setModalHook(ModalHook newHook) {
    hook() = std::move(newHook);
}

bool hasModalHook() {
    return bool(hook());
}

int callModalHook(ModalRequest& request) {
    // A copy: the hook may replace itself while it runs.
    ModalHook current = hook();
    return current ? current(request) : IDCANCEL;
}

ScopedModalHook::ScopedModalHook(ModalHook newHook) : m_previous(std::move(hook())) {
    hook() = std::move(newHook);
}

ScopedModalHook::~ScopedModalHook() {
    hook() = std::move(m_previous);
}

} // namespace platform::ui
