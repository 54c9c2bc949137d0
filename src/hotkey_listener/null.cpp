// The listener for platforms that give no access to the whole keyboard.
#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/listener_p.h"

namespace hotkey_listener {

namespace {

class NullListener final : public Listener {
public:
    NullListener()
        : Listener({}, {}) {}
    void start() override {}
    void stop() override {}
    bool bound() const override { return false; }
};

} // namespace

std::unique_ptr<Listener> make_null_listener() {
    return std::make_unique<NullListener>();
}

bool internal::is_null_listener(const Listener& listener) {
    return dynamic_cast<const NullListener*>(&listener) != nullptr;
}

} // namespace hotkey_listener
