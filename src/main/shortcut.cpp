/*
 * Turns a request to bind the capture hotkey into a shortcut of the running desktop. bind_shortcut
 * builds the command line, picks the desktop from the environment and hands command and key to the
 * GNOME or KDE binder, while sway and unknown desktops get instructions to follow by hand. The
 * small converters spell one KeyCombination in each desktop's notation. parse_accelerator and
 * quoted_strings go the other way and read what gsettings prints, so that the GNOME binder can
 * compare bindings by meaning.
 */
#include "main/shortcut.h"

#include "app/session.h"
#include "main/shortcut_p.h"

#include <QChar>
#include <QKeyCombination>
#include <QRegularExpression>

namespace app_main {

namespace shortcut {

// The first match wins, so a GNOME or KDE entry decides even where SWAYSOCK is set as well.
Desktop desktop_of(const QProcessEnvironment& environment) {
    if (app_session::is_desktop(environment, u"GNOME"))
        return Desktop::gnome;
    if (app_session::is_desktop(environment, u"KDE"))
        return Desktop::kde;
    // A non-empty SWAYSOCK is enough by itself, for a sway session whose desktop variable does not
    // name it.
    if (app_session::is_desktop(environment, u"sway") ||
        !environment.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return Desktop::sway;
    return Desktop::other;
}

QString capture_command(const QString& program) {
    // The + asks for at least one character, so an empty program is quoted too and stays a word of
    // its own.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    QString quoted = program;
    if (!plain.match(program).hasMatch()) {
        // Double quotes with these escaped read the same in sh and in a
        // desktop file's Exec line.
        static const QRegularExpression special(QStringLiteral("([\"`$\\\\])"));
        // replace changes its string in place, hence the copy. The replacement is a backslash
        // followed by the back reference \1, so /opt/a $b becomes "/opt/a \$b".
        quoted = u'"' + QString(program).replace(special, QStringLiteral("\\\\1")) + u'"';
    }
    return quoted + QStringLiteral(" --capture");
}

std::optional<Accelerator> parse_accelerator(QStringView text) {
    Accelerator accelerator;
    qsizetype at = 0;
    // Each round takes one bracketed group and moves at past it: for <Control><Shift>S, at goes 0,
    // 9, 16, and the rest, lowered to s, is the key.
    while (at < text.size() && text[at] == u'<') {
        const qsizetype end = text.indexOf(u'>', at);
        if (end < 0)
            return std::nullopt;
        const QString name = text.mid(at + 1, end - at - 1).toString().toLower();
        // Several spellings set the same flag, so bindings that differ only in a modifier's name
        // compare equal. An unknown name refuses the whole text, because skipping it would make
        // the binding look like one with fewer modifiers.
        if (name == u"control" || name == u"ctrl" || name == u"primary" || name == u"ctl")
            accelerator.ctrl = true;
        else if (name == u"shift" || name == u"shft")
            accelerator.shift = true;
        else if (name == u"alt" || name == u"mod1")
            accelerator.alt = true;
        else if (name == u"super" || name == u"mod4" || name == u"meta" || name == u"hyper")
            accelerator.super = true;
        else
            return std::nullopt;
        at = end + 1;
    }
    // Text without brackets is all key; modifiers with nothing after them are no accelerator.
    accelerator.key = text.mid(at).toString().toLower();
    if (accelerator.key.isEmpty())
        return std::nullopt;
    return accelerator;
}

QString gnome_binding(const hotkey_listener::KeyCombination& key) {
    QString text;
    if (key.ctrl)
        text += QStringLiteral("<Control>");
    if (key.shift)
        text += QStringLiteral("<Shift>");
    if (key.alt)
        text += QStringLiteral("<Alt>");
    if (key.super)
        text += QStringLiteral("<Super>");
    return text + QString::fromStdString(hotkey_listener::x11_keysym_name(key));
}

// The modifiers are high bits above the key's code: Ctrl+Shift+S gives 0x04000000 | 0x02000000 |
// 0x53 = 0x06000053.
int kde_key(const hotkey_listener::KeyCombination& key) {
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, key.ctrl);
    modifiers.setFlag(Qt::ShiftModifier, key.shift);
    modifiers.setFlag(Qt::AltModifier, key.alt);
    modifiers.setFlag(Qt::MetaModifier, key.super);
    // Qt names a character's key by its capital: Key_S, Key_Adiaeresis.
    return QKeyCombination(modifiers, Qt::Key(QChar::toUpper(key.key))).toCombined();
}

QString sway_keys(const hotkey_listener::KeyCombination& key) {
    // Mod1 and Mod4 are the names every sway reads for Alt and Super.
    QString text;
    if (key.ctrl)
        text += QStringLiteral("ctrl+");
    if (key.shift)
        text += QStringLiteral("shift+");
    if (key.alt)
        text += QStringLiteral("mod1+");
    if (key.super)
        text += QStringLiteral("mod4+");
    return text + QString::fromStdString(hotkey_listener::x11_keysym_name(key));
}

QString key_text(const hotkey_listener::KeyCombination& key) {
    return QString::fromStdString(hotkey_listener::display_text(key));
}

QStringList quoted_strings(QStringView printed) {
    QStringList strings;
    qsizetype at = 0;
    // Whatever lies between the quoted strings is skipped, so brackets, commas and a type prefix
    // such as @as need no parsing of their own.
    while ((at = printed.indexOf(u'\'', at)) >= 0) {
        QString value;
        qsizetype i = at + 1;
        for (; i < printed.size() && printed[i] != u'\''; ++i) {
            if (printed[i] == u'\\' && i + 1 < printed.size())
                ++i;
            value += printed[i];
        }
        // The closing quote is missing, so the partial value is dropped and the strings before it
        // are kept.
        if (i >= printed.size())
            break;
        strings.append(value);
        at = i + 1;
    }
    return strings;
}

} // namespace shortcut

Told bind_shortcut(const QProcessEnvironment& environment, const QString& program,
                   const hotkey_listener::KeyCombination& key) {
    using shortcut::Desktop;
    const QString command = shortcut::capture_command(program);
    switch (shortcut::desktop_of(environment)) {
    case Desktop::gnome:
        return shortcut::bind_gnome(command, key);
    case Desktop::kde:
        return shortcut::bind_kde(command, key);
    case Desktop::sway: {
        const QString keys = shortcut::sway_keys(key);
        // Reported as ok although nothing is set: on sway, printing the lines is the whole job.
        return {true, QStringLiteral("sway takes its shortcuts from its configuration file; "
                                     "nothing was changed. Add this line to ~/.config/sway/config "
                                     "and run 'swaymsg reload':\n  bindsym ") +
                          keys + QStringLiteral(" exec ") + command +
                          QStringLiteral("\nTo undo it, remove the 'bindsym ") + keys +
                          QStringLiteral("' line and reload again.\n")};
    }
    case Desktop::other:
        break;
    }
    const QString name = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return {false, QStringLiteral("Tarnbeck cannot set shortcuts on this desktop (") +
                       (name.isEmpty() ? QStringLiteral("XDG_CURRENT_DESKTOP is not set")
                                       : QStringLiteral("XDG_CURRENT_DESKTOP=") + name) +
                       QStringLiteral("); nothing was changed. In its keyboard settings, bind ") +
                       shortcut::key_text(key) + QStringLiteral(" to the command:\n  ") + command +
                       u'\n'};
}

} // namespace app_main
