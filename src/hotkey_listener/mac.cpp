// The macOS listener: a hotkey registered with Carbon's RegisterEventHotKey.
// A registered hotkey needs no Accessibility permission, unlike an event tap
// that reads every key. Carbon delivers it through the application's event
// target, which only the main run loop serves, so here the callback runs on
// the GUI thread and triggered() reaches its receivers directly. Built only on
// macOS.
#include "hotkey_listener/backend_p.h"

#include <Carbon/Carbon.h>
#include <array>

namespace hotkey_listener {

namespace {

// Tags this program's hotkeys among the events of the application target.
constexpr OSType SIGNATURE = (OSType{'T'} << 24) | (OSType{'r'} << 16) | (OSType{'n'} << 8) | 'b';

// The virtual key of a character. Carbon names keys by their place on the
// ANSI keyboard; other characters have no key here.
constexpr std::array<UInt32, 26> LETTER_KEYS{
    kVK_ANSI_A, kVK_ANSI_B, kVK_ANSI_C, kVK_ANSI_D, kVK_ANSI_E, kVK_ANSI_F, kVK_ANSI_G,
    kVK_ANSI_H, kVK_ANSI_I, kVK_ANSI_J, kVK_ANSI_K, kVK_ANSI_L, kVK_ANSI_M, kVK_ANSI_N,
    kVK_ANSI_O, kVK_ANSI_P, kVK_ANSI_Q, kVK_ANSI_R, kVK_ANSI_S, kVK_ANSI_T, kVK_ANSI_U,
    kVK_ANSI_V, kVK_ANSI_W, kVK_ANSI_X, kVK_ANSI_Y, kVK_ANSI_Z};
constexpr std::array<UInt32, 10> DIGIT_KEYS{kVK_ANSI_0, kVK_ANSI_1, kVK_ANSI_2, kVK_ANSI_3,
                                            kVK_ANSI_4, kVK_ANSI_5, kVK_ANSI_6, kVK_ANSI_7,
                                            kVK_ANSI_8, kVK_ANSI_9};

std::optional<UInt32> virtual_key_for(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return LETTER_KEYS[c - 'a'];
    if (c >= '0' && c <= '9')
        return DIGIT_KEYS[c - '0'];
    return std::nullopt;
}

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
    const auto key = virtual_key_for(combination.key);
    if (!key)
        return;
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
    const UInt32 modifiers = (combination.ctrl ? controlKey : 0u) |
                             (combination.shift ? shiftKey : 0u) |
                             (combination.alt ? optionKey : 0u) | (combination.super ? cmdKey : 0u);
    // Taken by another program: the callback never comes.
    if (RegisterEventHotKey(*key, modifiers, EventHotKeyID{SIGNATURE, id},
                            GetApplicationEventTarget(), 0, &hotkey) != noErr)
        hotkey = nullptr;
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
                                               Listener::Callback callback) {
    return std::make_unique<MacListener>(combination, std::move(callback));
}

} // namespace hotkey_listener
