#include "hotkey_listener/listener.h"

#include "app/session.h"
#include "hotkey_listener/backend_p.h"
#include "hotkey_listener/listener_p.h"
#include "hotkey_listener/log_p.h"

#include <QGuiApplication>
#include <string>
#include <utility>

namespace hotkey_listener {

Q_LOGGING_CATEGORY(log_category, "tarnbeck.hotkey", QtWarningMsg)

namespace {

using Flag = bool KeyCombination::*;

// The modifier named inside angle brackets, or nullptr for an unknown name.
Flag modifier_named(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "ctrl")
        return &KeyCombination::ctrl;
    if (lower == "shift")
        return &KeyCombination::shift;
    if (lower == "alt")
        return &KeyCombination::alt;
    if (lower == "cmd" || lower == "super")
        return &KeyCombination::super;
    return nullptr;
}

// The one code point that text encodes in UTF-8, or nothing (also for
// malformed UTF-8, which does not survive the round trip).
std::optional<char32_t> single_code_point(std::string_view text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString decoded = QString::fromUtf8(bytes);
    const QList<uint> code_points = decoded.toUcs4();
    if (code_points.size() != 1 || decoded.toUtf8() != bytes)
        return std::nullopt;
    return code_points.front();
}

// A key the keyboard can type: no control character, no blank.
bool is_character_key(char32_t c) {
    return c > 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0xA0);
}

} // namespace

std::optional<KeyCombination> parse_combination(std::string_view notation) {
    KeyCombination combination;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = notation.find('+', begin);
        const std::string_view part =
            notation.substr(begin, end == std::string_view::npos ? notation.npos : end - begin);
        const bool last = end == std::string_view::npos;
        if (part.size() > 2 && part.front() == '<' && part.back() == '>') {
            // A modifier; it may appear once, and never as the whole combination's key.
            const auto modifier = modifier_named(part.substr(1, part.size() - 2));
            if (!modifier || combination.*modifier || last)
                return std::nullopt;
            combination.*modifier = true;
        } else {
            // The character key comes last.
            const auto key = single_code_point(part);
            if (!last || !key || !is_character_key(*key))
                return std::nullopt;
            combination.key = (*key >= 'A' && *key <= 'Z') ? *key - 'A' + 'a' : *key;
            return combination;
        }
        begin = end + 1;
    }
}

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

GlobalHotkey::GlobalHotkey(QString hotkey_str)
    : hotkey_str(std::move(hotkey_str)) {}

GlobalHotkey::~GlobalHotkey() {
    stop();
}

void GlobalHotkey::start() {
    if (listener)
        return;
    using hotkey_listener::internal::Backend;
    const auto combination = hotkey_listener::parse_combination(hotkey_str.toStdString());
    const QString platform = QGuiApplication::platformName();
    const Backend backend =
        combination ? hotkey_listener::internal::choose_backend(platform.toStdString(),
                                                                app_session::is_wayland_session())
                    : Backend::none;
    keyboard =
        hotkey_listener::internal::choose_backend(platform.toStdString(), false) != Backend::none;
    auto callback = [this] { on_trigger(); };
    switch (backend) {
    case Backend::native:
        listener = hotkey_listener::make_native_listener(*combination, callback);
        break;
    case Backend::portal:
        listener = hotkey_listener::make_portal_listener(*combination, callback);
        break;
    case Backend::none:
        if (!combination)
            qCInfo(hotkey_listener::log_category) << "cannot read the combination" << hotkey_str;
        listener = hotkey_listener::make_null_listener();
        break;
    }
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

void GlobalHotkey::on_trigger() {
    Q_EMIT triggered();
}
