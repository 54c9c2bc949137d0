// The macOS listener: a hotkey registered with Carbon's RegisterEventHotKey.
// A registered hotkey needs no Accessibility permission, unlike an event tap
// that reads every key. Carbon delivers it through the application's event
// target, which only the main run loop serves, so here the callback runs on
// the GUI thread and triggered() reaches its receivers directly. Built only on
// macOS.
#include "hotkey_listener/backend_p.h"

#include <Carbon/Carbon.h>

namespace hotkey_listener {

namespace {

// Tags this program's hotkeys among the events of the application target.
constexpr OSType SIGNATURE = (OSType{'T'} << 24) | (OSType{'r'} << 16) | (OSType{'n'} << 8) | 'b';

// The codes key_combination.h writes down without Carbon's headers.
static_assert(mac_key({.ctrl = true, .key = U'a'})->modifiers == controlKey);
static_assert(mac_key({.shift = true, .key = U'a'})->modifiers == shiftKey);
static_assert(mac_key({.alt = true, .key = U'a'})->modifiers == optionKey);
static_assert(mac_key({.super = true, .key = U'a'})->modifiers == cmdKey);
static_assert(mac_key({.key = U'a'})->key_code == kVK_ANSI_A);
static_assert(mac_key({.key = U'm'})->key_code == kVK_ANSI_M);
static_assert(mac_key({.key = U's'})->key_code == kVK_ANSI_S);
static_assert(mac_key({.key = U'z'})->key_code == kVK_ANSI_Z);
static_assert(mac_key({.key = U'0'})->key_code == kVK_ANSI_0);
static_assert(mac_key({.key = U'5'})->key_code == kVK_ANSI_5);
static_assert(mac_key({.key = U'9'})->key_code == kVK_ANSI_9);

class MacListener final : public Listener {
public:
    using Listener::Listener;
    ~MacListener() override;

    void start() override;
    void stop() override;

private:
    static OSStatus on_event(EventHandlerCallRef, EventRef event, void* self);

    UInt32 id = 0;
    EventHandlerUPP handler_proc = nullptr;
    EventHandlerRef handler = nullptr;
    EventHotKeyRef hotkey = nullptr;
};

MacListener::~MacListener() {
    stop();
    if (handler_proc)
        DisposeEventHandlerUPP(handler_proc);
}

void MacListener::start() {
    const auto key = mac_key(combination);
    if (!key) {
        fail(Unavailable::no_key);
        return;
    }
    // Each listener has its own id, so two of them never answer for each other.
    static UInt32 last_id = 0;
    id = ++last_id;
    handler_proc = NewEventHandlerUPP(&MacListener::on_event);
    const EventTypeSpec pressed{kEventClassKeyboard, kEventHotKeyPressed};
    if (InstallEventHandler(GetApplicationEventTarget(), handler_proc, 1, &pressed, this,
                            &handler) != noErr) {
        handler = nullptr;
        return;
    }
    // Taken by another program: the callback never comes.
    if (RegisterEventHotKey(key->key_code, key->modifiers, EventHotKeyID{SIGNATURE, id},
                            GetApplicationEventTarget(), 0, &hotkey) != noErr) {
        hotkey = nullptr;
        fail(Unavailable::taken);
    }
}

void MacListener::stop() {
    if (hotkey)
        UnregisterEventHotKey(hotkey);
    hotkey = nullptr;
    if (handler)
        RemoveEventHandler(handler);
    handler = nullptr;
}

OSStatus MacListener::on_event(EventHandlerCallRef, EventRef event, void* self) {
    auto* listener = static_cast<MacListener*>(self);
    EventHotKeyID pressed{};
    if (GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr,
                          sizeof pressed, nullptr, &pressed) != noErr ||
        pressed.signature != SIGNATURE || pressed.id != listener->id)
        return eventNotHandledErr;
    // Carbon sends one pressed event per press; a held key does not repeat it.
    listener->callback();
    return noErr;
}

} // namespace

std::unique_ptr<Listener> make_native_listener(KeyCombination combination,
                                               Listener::Callback callback,
                                               Listener::Failure failure) {
    return std::make_unique<MacListener>(combination, std::move(callback), std::move(failure));
}

} // namespace hotkey_listener
