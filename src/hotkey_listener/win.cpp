// The Windows listener: RegisterHotKey on a thread with its own message loop.
// Plain Win32 threads, so the file builds with any Windows toolchain, MinGW's
// win32 thread model included, and without Qt.
#include "hotkey_listener/backend_p.h"

#include <optional>
#include <windows.h>

namespace hotkey_listener {

namespace {

// Any id in 0x0000..0xBFFF serves an application's own hotkey.
constexpr int HOTKEY_ID = 1;

// The codes key_combination.h writes down without this header.
static_assert(windows_key({.ctrl = true}).modifiers == MOD_CONTROL);
static_assert(windows_key({.shift = true}).modifiers == MOD_SHIFT);
static_assert(windows_key({.alt = true}).modifiers == MOD_ALT);
static_assert(windows_key({.super = true}).modifiers == MOD_WIN);

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The virtual key that types the character in the current layout, or 0.
UINT virtual_key_for(const KeyCombination& combination) {
    if (const unsigned fixed = windows_key(combination).virtual_key; fixed != 0)
        return fixed;
    if (combination.key > 0xFFFF)
        return 0;
    const SHORT scan = VkKeyScanW(static_cast<WCHAR>(combination.key));
    return scan == -1 ? 0 : static_cast<UINT>(scan & 0xFF);
}

class WindowsListener final : public Listener {
public:
    using Listener::Listener;
    ~WindowsListener() override;

    void start() override;
    void stop() override;

private:
    static DWORD WINAPI thread_main(LPVOID self);
    void run();

    Handle thread;
    DWORD thread_id = 0;
    Handle queue_ready;
    // Set by the thread before queue_ready, read by start() after it.
    std::optional<Unavailable> problem;
};

WindowsListener::~WindowsListener() {
    stop();
    if (thread)
        WaitForSingleObject(thread.get(), INFINITE);
}

void WindowsListener::start() {
    queue_ready.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!queue_ready)
        return;
    thread.reset(CreateThread(nullptr, 0, &WindowsListener::thread_main, this, 0, &thread_id));
    if (!thread)
        return;
    // A thread has no message queue until it asks for one; until then
    // stop()'s WM_QUIT would be lost and the thread would never end. The
    // thread's own handle ends the wait should it fail before that.
    const HANDLE waits[] = {queue_ready.get(), thread.get()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (problem)
        fail(*problem);
}

void WindowsListener::stop() {
    if (thread)
        PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
}

DWORD WINAPI WindowsListener::thread_main(LPVOID self) {
    static_cast<WindowsListener*>(self)->run();
    return 0;
}

void WindowsListener::run() {
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    const UINT key = virtual_key_for(combination);
    const UINT modifiers = windows_key(combination).modifiers;
    // Taken by another program, or no such key: the callback never comes, but
    // the loop still waits for stop().
    const bool registered =
        key != 0 && RegisterHotKey(nullptr, HOTKEY_ID, modifiers | MOD_NOREPEAT, key);
    if (!registered)
        problem = key == 0 ? Unavailable::no_key : Unavailable::taken;
    // Registered before start() returns, so no press is missed after it.
    SetEvent(queue_ready.get());
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        if (message.message == WM_HOTKEY && message.wParam == HOTKEY_ID)
            callback();
    if (registered)
        UnregisterHotKey(nullptr, HOTKEY_ID);
}

} // namespace

std::unique_ptr<Listener> make_native_listener(KeyCombination combination,
                                               Listener::Callback callback,
                                               Listener::Failure failure) {
    return std::make_unique<WindowsListener>(combination, std::move(callback), std::move(failure));
}

} // namespace hotkey_listener
