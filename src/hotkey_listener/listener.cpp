/*
 * Picks the hotkey back end that suits the platform and session and presents it through
 * GlobalHotkey's signals. start() creates a native, portal or null listener with callbacks that
 * emit those signals, and stop() ends and destroys it. The listener pointer also serves as the
 * started flag, so either call can be repeated, and start() works again after stop().
 */
#include "hotkey_listener/listener.h"

#include "app/session.h"
#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/listener_p.h"
#include "hotkey_listener/log_p.h"

#include <QGuiApplication>
#include <string_view>

namespace hotkey_listener {

Q_LOGGING_CATEGORY(log_category, "tarnbeck.hotkey", QtWarningMsg)

internal::Backend internal::choose_backend(std::string_view platform_name, bool wayland_session) {
    // Headless platforms have no user at a keyboard to listen to.
    if (platform_name == "offscreen" || platform_name == "minimal")
        return Backend::none;
    // A Wayland compositor keeps the keyboard to itself, also from XWayland
    // clients unless one of them has the focus.
    if (wayland_session)
        return Backend::portal;
    return Backend::native;
}

} // namespace hotkey_listener

GlobalHotkey::GlobalHotkey(hotkey_listener::KeyCombination combination)
    : combination(combination) {}

GlobalHotkey::~GlobalHotkey() {
    // The callbacks capture this, so the listener has to be gone before the object is.
    stop();
}

void GlobalHotkey::start() {
    if (listener)
        return;
    using hotkey_listener::internal::Backend;
    const bool has_key = combination.key != 0;
    const QString platform = QGuiApplication::platformName();
    const Backend backend = has_key ? hotkey_listener::internal::choose_backend(
                                          platform.toStdString(), app_session::is_wayland_session())
                                    : Backend::none;
    // Passing false for Wayland makes the answer depend on the platform name alone, so a
    // combination without a key does not make the keyboard seem absent.
    keyboard =
        hotkey_listener::internal::choose_backend(platform.toStdString(), false) != Backend::none;
    auto callback = [this] { on_trigger(); };
    auto failure = [this](hotkey_listener::Unavailable why) { Q_EMIT unavailable(why); };
    switch (backend) {
    case Backend::native:
        listener = hotkey_listener::make_native_listener(combination, callback, failure);
        break;
    case Backend::portal:
        listener = hotkey_listener::make_portal_listener(combination, callback, failure);
        break;
    case Backend::none:
        if (!has_key)
            qCInfo(hotkey_listener::log_category) << "the combination names no key";
        // Even a listener that does nothing fills the pointer, so the calls below and stop() need
        // no special case.
        listener = hotkey_listener::make_null_listener();
        break;
    }
    // Called once the pointer is set, because a failure may be reported from inside it and a
    // receiver may then ask is_active().
    listener->start();
}

void GlobalHotkey::stop() {
    if (!listener)
        return;
    listener->stop();
    // Destroying the listener waits for its thread, so no callback outlives this.
    listener.reset();
}

bool GlobalHotkey::is_active() const {
    return listener && listener->bound();
}

// May run on the listener's own thread, so it touches no member and only emits.
void GlobalHotkey::on_trigger() {
    Q_EMIT triggered();
}
