// GNOME: a custom keybinding, as Settings > Keyboard makes one, written
// through GSettings with its own command-line tool (which follows the
// session's GSettings back end). gsd-media-keys picks it up at once.
#include "main/shortcut_p.h"

#include <QProcess>
#include <QStandardPaths>
#include <optional>

namespace app_main::shortcut {

namespace {

constexpr QLatin1StringView MEDIA_KEYS{"org.gnome.settings-daemon.plugins.media-keys"};
constexpr QLatin1StringView CUSTOM_SCHEMA{
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"};
// The path is fixed, so a later run finds its own entry again and replaces it instead of adding
// another.
constexpr QLatin1StringView OUR_PATH{
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tarnbeck/"};
// The limit holds for one run of the tool, and a single binding starts many of them.
constexpr int GSETTINGS_TIMEOUT_MS = 10000;

// A tool that did not start or finish in time gives ok false and an empty out; one that ran and
// failed gives ok false with whatever it printed.
struct Run {
    bool ok = false;
    QString out;
};

Run gsettings(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(GSETTINGS_TIMEOUT_MS)) {
        // The second wait collects the killed process before the QProcess object goes out of
        // scope.
        process.kill();
        process.waitForFinished();
        return {};
    }
    // The exit code means something only after a normal exit, so both are checked. Trimming takes
    // off the line feed that ends the tool's output.
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

// The custom keybinding schema has no path of its own, so gsettings needs the entry's path after a
// colon.
QString custom(const QString& path) {
    return CUSTOM_SCHEMA + u':' + path;
}

// The GVariant text of a list of strings.
QString string_list(const QStringList& items) {
    QStringList quoted;
    // Each item is taken by value because replace changes it. Backslashes are doubled before
    // apostrophes are escaped; the other way round, the backslash added for an apostrophe would be
    // doubled too. The item a'b comes out as 'a\'b'.
    for (QString item : items)
        quoted.append(
            u'\'' +
            item.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) +
            u'\'');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// Whether a binding as GSettings holds it is the key, however spelt.
bool is_key(const QString& binding, const hotkey_listener::KeyCombination& key) {
    // Both sides go through the parser, so <Primary><Shift>S matches <Control><Shift>s. The test
    // of read comes first because two empty optionals compare equal, and an unset binding would
    // otherwise match a key that could not be parsed.
    const auto read = parse_accelerator(binding);
    return read && read == parse_accelerator(gnome_binding(key));
}

// Who holds the key among the desktop's keybinding schemas and the custom
// keybindings, as a phrase for the user; nothing when nobody does.
std::optional<QString> holder(const QString& tool, const QStringList& customs,
                              const hotkey_listener::KeyCombination& key) {
    // The custom entries are asked one by one, as each has its own path. The caller leaves our
    // entry out of customs, so an earlier binding of ours is not reported as a conflict.
    for (const QString& path : customs) {
        if (!is_key(
                gsettings(tool, {QStringLiteral("get"), custom(path), QStringLiteral("binding")})
                    .out.remove(u'\''),
                key))
            continue;
        const QString name =
            quoted_strings(
                gsettings(tool, {QStringLiteral("get"), custom(path), QStringLiteral("name")}).out)
                .value(0);
        return QStringLiteral("the custom shortcut '") + name + u'\'';
    }
    const Run schemas = gsettings(tool, {QStringLiteral("list-schemas")});
    for (const QString& schema : schemas.out.split(u'\n', Qt::SkipEmptyParts)) {
        // The media keys schema holds shortcuts as well, but its name does not end in
        // "keybindings", so it is let through by name.
        if (!schema.endsWith(QLatin1StringView("keybindings")) && schema != MEDIA_KEYS)
            continue;
        const Run keys = gsettings(tool, {QStringLiteral("list-recursively"), schema});
        for (const QString& line : keys.out.split(u'\n', Qt::SkipEmptyParts)) {
            // A line reads schema, key, value, as in "org.gnome.desktop.wm.keybindings close
            // ['<Alt>F4']", so parts[1] is the name shown to the user. The value may itself
            // contain spaces; it is therefore read from the whole line and not from parts.
            const QStringList parts = line.split(u' ');
            if (parts.size() < 3)
                continue;
            for (const QString& value : quoted_strings(line))
                if (is_key(value, key))
                    return QStringLiteral("'") + parts[1] + QStringLiteral("' of ") + schema;
        }
    }
    return std::nullopt;
}

// before is the list of custom keybindings without our path. It is printed inside double quotes so
// that the shell hands its apostrophes on to gsettings.
QString undo_lines(const QStringList& before, const hotkey_listener::KeyCombination& key) {
    return QStringLiteral("To undo it, remove 'Tarnbeck' (") + key_text(key) +
           QStringLiteral(") under Settings > Keyboard > Keyboard Shortcuts > Custom Shortcuts, "
                          "or run:\n  gsettings set ") +
           MEDIA_KEYS + QStringLiteral(" custom-keybindings \"") + string_list(before) +
           QStringLiteral("\"\n  gsettings reset-recursively ") + custom(OUR_PATH) + u'\n';
}

} // namespace

// Checks come first and writes last: find the tool, read the list, stop if our entry already does
// the job, stop if somebody else holds the key, and only then set anything.
Told bind_gnome(const QString& command, const hotkey_listener::KeyCombination& key) {
    const QString keys = key_text(key);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return {false, QStringLiteral("The gsettings program was not found (Debian: "
                                      "libglib2.0-bin); nothing was changed. In Settings > "
                                      "Keyboard, add a custom shortcut ") +
                           keys + QStringLiteral(" for:\n  ") + command + u'\n'};
    const Run list =
        gsettings(tool, {QStringLiteral("get"), MEDIA_KEYS, QStringLiteral("custom-keybindings")});
    if (!list.ok)
        return {false, QStringLiteral("GNOME's keyboard settings could not be read (is "
                                      "gnome-settings-daemon installed?); nothing was changed.\n")};
    const QStringList customs = quoted_strings(list.out);
    // Taking our path out here lets others serve three ends: the search for a conflict, the undo
    // line, and the new list, to which the path is added exactly once.
    QStringList others = customs;
    others.removeAll(QString(OUR_PATH));
    // Key and command must both match to leave things alone. If either differs, our entry is
    // rewritten below under the same path.
    if (customs.contains(QString(OUR_PATH)) &&
        is_key(gsettings(tool, {QStringLiteral("get"), custom(OUR_PATH), QStringLiteral("binding")})
                   .out.remove(u'\''),
               key) &&
        quoted_strings(
            gsettings(tool, {QStringLiteral("get"), custom(OUR_PATH), QStringLiteral("command")})
                .out)
                .value(0) == command)
        return {true, keys + QStringLiteral(" already runs '") + command +
                          QStringLiteral("' on this desktop; nothing was changed.\n") +
                          undo_lines(others, key)};
    if (const auto taken = holder(tool, others, key))
        return {false, keys + QStringLiteral(" is already taken on this desktop, by ") + *taken +
                           QStringLiteral("; nothing was changed. Free it under Settings > "
                                          "Keyboard > Keyboard Shortcuts, then run this again, or "
                                          "bind another key there to:\n  ") +
                           command + u'\n'};
    const QString path = custom(OUR_PATH);
    // The && chain stops at the first failed write. The list comes last, so a new entry is
    // announced to the desktop only when its name, command and binding are all in place.
    const bool written =
        gsettings(tool,
                  {QStringLiteral("set"), path, QStringLiteral("name"), QStringLiteral("Tarnbeck")})
            .ok &&
        gsettings(tool, {QStringLiteral("set"), path, QStringLiteral("command"), command}).ok &&
        gsettings(tool,
                  {QStringLiteral("set"), path, QStringLiteral("binding"), gnome_binding(key)})
            .ok &&
        gsettings(tool, {QStringLiteral("set"), MEDIA_KEYS, QStringLiteral("custom-keybindings"),
                         string_list(QStringList(others) << QString(OUR_PATH))})
            .ok;
    if (!written) {
        gsettings(tool, {QStringLiteral("reset-recursively"), path});
        return {false, QStringLiteral("GNOME's keyboard settings could not be written; nothing "
                                      "was changed.\n")};
    }
    return {true, QStringLiteral("Bound ") + keys + QStringLiteral(" to '") + command +
                      QStringLiteral("' as a GNOME custom shortcut named 'Tarnbeck'.\n") +
                      undo_lines(others, key)};
}

} // namespace app_main::shortcut
