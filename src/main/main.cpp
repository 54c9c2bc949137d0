/*
 * Takes the program from the raw argument bytes to its exit status. The command line is parsed
 * before an application object exists, so usage errors, help, version and the commands that only
 * tell need no display. What remains is the self-test, which draws a sentence, reads it back
 * through the OCR engine and tries the spellchecker, or the window, which opens only if no running
 * instance accepts the request. Choosing the offscreen platform and probing for a display both
 * have to come before QApplication is constructed. The quoting helpers keep recognised text and
 * error messages on one line of the result.
 */
#include "main/main.h"

#include "app/config.h"
#include "app/stdio_file.h"
#include "main/command_line.h"
#include "main/instance.h"
#include "main/main_p.h"
#include "main/shortcut.h"
#include "main_window/hotkey_choice.h"
#include "main_window/window.h"
#include "ocr_engine/engine.h"
#include "spellcheck/spellcheck.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <variant>

namespace app_main {

namespace {

// Drawn, but not compared as a whole: recognition_check looks for "quick brown fox" and "42", so
// new wording here needs new fragments there.
constexpr auto EXPECTED_SENTENCE = "The quick brown fox jumps over 42 lazy dogs.";
// The spellchecker must answer this word with exactly REQUIRED_CORRECTION; another plausible
// suggestion fails the check.
constexpr auto MISSPELT_WORD = "becuase";
constexpr auto REQUIRED_CORRECTION = "because";
constexpr auto NO_DISPLAY_MESSAGE =
    "tarnbeck: no display found (neither DISPLAY nor WAYLAND_DISPLAY names one that answers); "
    "tarnbeck --selftest runs without one.\n";

QString verdict(bool passed) {
    return passed ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString message_of(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Drawing text needs Qt's font database, so a GUI application object must exist first; the
// offscreen platform is enough. Where the font family is missing, Qt substitutes another.
QImage render_sentence() {
    QImage image(760, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("Segoe UI"), 12));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromLatin1(EXPECTED_SENTENCE));
    // Painting has to finish before the image leaves the function, so that no painter is still
    // active on it.
    painter.end();
    return image;
}

// One check's outcome, kept together so that run_selftest can join both texts first and work out
// the exit status afterwards.
struct Check {
    bool passed = false;
    QString text; // the result's lines, each ended by a line feed
};

// The self-test has no window: its top level waits for the job here.
std::variant<QString, ocr_engine::Failure> read_text(const QImage& image) {
    // Declared before the loop and so destroyed after it: the engine stays alive as long as the
    // wait lasts.
    ocr_engine::Engine engine;
    ocr_engine::Recognition* const job = engine.recognise(image);
    // Starts out holding an empty QString; whichever signal arrives replaces it before the loop is
    // told to quit.
    std::variant<QString, ocr_engine::Failure> outcome;
    QEventLoop loop;
    // The loop is also the context object, so both connections end with it and the references
    // captured here are not used after the function returns.
    QObject::connect(job, &ocr_engine::Recognition::finished, &loop, [&](const QString& text) {
        outcome = text;
        loop.quit();
    });
    QObject::connect(job, &ocr_engine::Recognition::failed, &loop,
                     [&](const ocr_engine::Failure& failure) {
                         outcome = failure;
                         loop.quit();
                     });
    loop.exec();
    return outcome;
}

// Turns every way the recognition can end into a Check: recognised text, a Failure delivered by
// signal, or an exception. The self-test can therefore go on to the spelling check whatever
// happened here.
Check recognition_check(const QImage& image) {
    QString error;
    try {
        const auto outcome = read_text(image);
        if (const auto* const failure = std::get_if<ocr_engine::Failure>(&outcome)) {
            // Only the unavailable kind gets its own name in the report; every other failure kind
            // is reported as TesseractError.
            const bool unavailable = failure->kind == ocr_engine::FailureKind::unavailable;
            error = error_representation(unavailable ? u"OcrUnavailableError" : u"TesseractError",
                                         failure->message);
            return {false, verdict(false) + QStringLiteral("\nerror: ") + error + u'\n'};
        }
        const QString recognized = std::get<QString>(outcome);
        // Case is ignored and only two fragments count, so "the Quick Brown Fox jumps over 42 1azy
        // dogs" still passes, while "qu1ck brown fox" fails.
        const QString lower = recognized.toLower();
        const bool ok = lower.contains(QStringLiteral("quick brown fox")) &&
                        lower.contains(QStringLiteral("42"));
        // Recognised text may contain line breaks; quoted() writes them as \n escapes, which keeps
        // this part of the result at two lines.
        return {ok, verdict(ok) + QStringLiteral("\nrecognized: ") + quoted(recognized) + u'\n'};
    } catch (const std::exception& e) {
        error = error_representation(u"Error", message_of(e));
    } catch (...) {
        error = error_representation(u"Error", u"unknown failure");
    }
    return {false, verdict(false) + QStringLiteral("\nerror: ") + error + u'\n'};
}

// Gives a single line in every case, which follows the two lines of the recognition check.
Check spelling_check() {
    QString error;
    try {
        // Its own instance, so a failed load is reported here.
        const std::unique_ptr<spellcheck::SpellChecker> checker = spellcheck::create_spellchecker();
        const std::optional<QString> correction =
            checker->correction(QString::fromLatin1(MISSPELT_WORD));
        if (!correction)
            return {false, QStringLiteral("spellcheck: FAIL (no correction)\n")};
        // An exact comparison, case included: "Because" would fail, and the line would then show
        // the correction that came back.
        const bool ok = *correction == QLatin1StringView(REQUIRED_CORRECTION);
        return {ok, QStringLiteral("spellcheck: ") + verdict(ok) +
                        QStringLiteral(" (correction: ") + quoted(*correction) +
                        QStringLiteral(")\n")};
    } catch (const spellcheck::SpellCheckerError& e) {
        // Caught ahead of std::exception, its base class, or the report would lose the more
        // specific kind.
        error = error_representation(u"SpellCheckerError", message_of(e));
    } catch (const std::exception& e) {
        error = error_representation(u"Error", message_of(e));
    } catch (...) {
        error = error_representation(u"Error", u"unknown failure");
    }
    return {false, QStringLiteral("spellcheck: FAIL (") + error + QStringLiteral(")\n")};
}

// Replaces the file with the result; false with a message on standard
// error when that fails.
bool write_result_file(const QByteArray& path, const QString& result) {
    // Line ends are converted for the file only; print_result hands plain line feeds to stdio.
    const std::optional<std::string> error =
        replace_file(path, with_line_ends(result, platform_line_separator()));
    if (!error)
        return true;
    const QByteArray message = "tarnbeck: cannot write the self-test result to " + path + ": " +
                               QByteArray::fromStdString(*error) + '\n';
    std::fwrite(message.constData(), 1, std::size_t(message.size()), stderr);
    return false;
}

// False with a message on standard error when the result was lost. A
// standard output that takes no writes at all (EBADF: a Windows GUI program
// started from a console has none) loses nothing; the file and the status
// still tell.
bool print_result(const QString& result) {
    // The result already ends in a line feed, so this one leaves an empty line after it.
    const QByteArray bytes = result.toUtf8() + '\n';
    // Cleared first, because an EBADF left over from an earlier call would make a real write error
    // look like a missing standard output.
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) ==
                         std::size_t(bytes.size());
    // A complete fwrite may have done no more than fill the buffer; an error such as a full disk
    // can show up only at the flush, so both must succeed.
    if ((written && std::fflush(stdout) == 0) || errno == EBADF)
        return true;
    const QByteArray message = "tarnbeck: cannot write the self-test result to standard output: " +
                               QByteArray::fromStdString(stdio_file::reason(errno)) + '\n';
    std::fwrite(message.constData(), 1, std::size_t(message.size()), stderr);
    return false;
}

// The text and a line feed; false when the stream did not take it all.
bool write_text(std::FILE* stream, const QString& text) {
    // Messages go out in the locale's encoding, unlike the self-test result, which is UTF-8.
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) ==
               std::size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

// A later start will not find this one: say so where whoever started us
// looks.
void say_running_alone(const QString& why) {
    write_text(stderr, QStringLiteral("tarnbeck: no single instance (") + why +
                           QStringLiteral("); this window runs on its own, and a later start "
                                          "opens another one."));
}

QString escaped(char32_t c) {
    const auto hex = [c](char prefix, int digits) -> QString {
        return u'\\' + QString(QLatin1Char(prefix)) +
               QStringLiteral("%1").arg(uint(c), digits, 16, QLatin1Char('0'));
    };
    if (c <= 0xff)
        return hex('x', 2);
    if (c <= 0xffff)
        return hex('u', 4);
    return hex('U', 8);
}

bool printable(char32_t c) {
    // By category a space is a Separator_Space, so it has to be accepted before the switch turns
    // that category down.
    if (c == U' ')
        return true;
    // Other spaces count as unprintable, so a no-break space appears as \xa0 instead of passing
    // for an ordinary one. A lone surrogate lands here too and is escaped.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// The hotkey --bind-shortcut binds: the one asked for, else the default;
// nothing, with the reason on standard error, for one that is no hotkey.
std::optional<hotkey_listener::KeyCombination> hotkey_to_bind(const CommandLine& line) {
    const auto requested = requested_hotkey(line, QProcessEnvironment::systemEnvironment());
    if (!requested)
        return hotkey_listener::DEFAULT_HOTKEY;
    if (const auto parsed = hotkey_listener::parse_key_combination(requested->text.toStdString()))
        return parsed;
    // The variable's name is passed only when the hotkey came from the environment, so the message
    // can point to where the bad value was set.
    QString reason = main_window::unusable_hotkey(
        requested->text, requested->from_environment ? QString(HOTKEY_VARIABLE) : QString());
    reason[0] = reason[0].toLower(); // after "tarnbeck: ", as the other errors
    write_text(stderr,
               QStringLiteral("tarnbeck: ") + reason + QStringLiteral("; nothing was changed."));
    return std::nullopt;
}

// A command that only tells: no window, no display needed.
int run_telling_command(int argc, char** argv, const std::function<Told()>& command) {
    // A core application connects to no display, yet it has to exist before the command runs:
    // QCoreApplication::applicationFilePath() depends on it. That is why the command comes in as a
    // function and not as a finished result.
    const QCoreApplication app(argc, argv);
    const Told told = command();
    const QByteArray text = told.text.toUtf8();
    // The command's text brings its own line end, so nothing is added. Failures go to standard
    // error with status 1, which keeps them out of redirected output.
    std::fwrite(text.constData(), 1, std::size_t(text.size()), told.ok ? stdout : stderr);
    return told.ok ? 0 : 1;
}

} // namespace

std::optional<QByteArray> selftest_output_path(const QByteArrayList& arguments) {
    // The search starts at 1, so a program that is itself called "--selftest" does not count as
    // the switch.
    const qsizetype at =
        arguments.indexOf(QByteArray(SELFTEST_SWITCH.data(), SELFTEST_SWITCH.size()), 1);
    if (at < 0)
        return std::nullopt;
    // The next argument is taken even if it looks like a switch: "--selftest --copy" gives the
    // path "--copy".
    if (at + 1 < arguments.size())
        return arguments[at + 1];
    return QByteArray(DEFAULT_RESULT_FILE.data(), DEFAULT_RESULT_FILE.size());
}

bool needs_offscreen_platform(const QProcessEnvironment& environment,
                              std::chrono::milliseconds x11_time) {
    // A platform that is already set wins without a probe. A silent display counts as unusable
    // just like an absent one, since Qt would wait on it.
    return environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() &&
           display_reach(environment, DisplayServer::either, x11_time) != Reach::answers;
}

// Collects the display servers that the chosen platforms need, then tries each in turn. Nothing is
// returned as soon as one platform can start; otherwise the text depends on whether a server was
// silent and whether the platform was chosen explicitly.
std::optional<QString> nowhere_to_show(const QByteArrayList& arguments,
                                       const QProcessEnvironment& environment,
                                       std::chrono::milliseconds x11_time) {
    // Only a starting value: a "-platform" argument overwrites it, and the last of several such
    // arguments wins.
    QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // Qt takes the option with one dash or two.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            platforms = QString::fromLocal8Bit(arguments[i + 1]);
    // "xcb", "wayland", "wayland-egl", with options after a colon; ";" lists
    // the ones to try in turn.
    QList<DisplayServer> servers;
    // "wayland-egl;xcb" gives Wayland, then X. "xcb;offscreen" returns at once, because a platform
    // outside these two families needs neither server and Qt can fall back to it.
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name == QLatin1String("xcb"))
            servers.append(DisplayServer::x11);
        else if (name.startsWith(QLatin1String("wayland")))
            servers.append(DisplayServer::wayland);
        else
            return std::nullopt;
    }
    // Has to be recorded before the default is appended, because after that the list is never
    // empty.
    const bool chosen = !servers.isEmpty();
    if (!chosen)
        servers.append(DisplayServer::either);
    bool silent = false;
    for (const DisplayServer server : servers) {
        const Reach reach = display_reach(environment, server, x11_time);
        if (reach == Reach::answers)
            return std::nullopt;
        // One silent server decides the message even if others are absent: a hung server is a
        // different problem from a missing one.
        silent = silent || reach == Reach::silent;
    }
    if (!silent && !chosen)
        return QString::fromLatin1(NO_DISPLAY_MESSAGE);
    if (!silent) {
        // The chosen platforms' own: xcb has no use for a Wayland compositor.
        const bool x11 = servers.contains(DisplayServer::x11);
        // With "xcb" alone the message asks for DISPLAY only; with "xcb;wayland" it names both
        // variables.
        const bool wayland = servers.contains(DisplayServer::wayland);
        const QString names = x11 && wayland ? QStringLiteral("DISPLAY or WAYLAND_DISPLAY")
                              : x11          ? QStringLiteral("DISPLAY")
                                             : QStringLiteral("WAYLAND_DISPLAY");
        // Both values go into one arg() call, so a "%2" inside the user's platform string is not
        // taken for a placeholder.
        return QStringLiteral("tarnbeck: no display found (platform %1 needs %2 to name one that "
                              "answers); tarnbeck --selftest runs without one.\n")
            .arg(platforms, names);
    }
    // Only X is given a time to answer, so a silent server is the one DISPLAY names. 10000 ms is
    // shown as "10", 2500 ms as "2.5".
    return QStringLiteral("tarnbeck: the X display %1 took the connection but gave no answer "
                          "within %2 s; its X server may be hung.\n")
        .arg(environment.value(QStringLiteral("DISPLAY")),
             QString::number(x11_time.count() / 1000.0));
}

// Single quotes are the default; double quotes are used only if the text has a single quote and no
// double one. So it's becomes "it's", while a text with both kinds stays in single quotes and has
// its single quotes escaped.
QString quoted(QStringView text) {
    const QChar delimiter =
        text.contains(u'\'') && !text.contains(u'"') ? QChar(u'"') : QChar(u'\'');
    QString out(delimiter);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined into one code point and its second half skipped, so it is
        // judged and escaped as one character. An unpaired half goes on alone.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // The backslash is escaped as well, or a literal \n in the text would look the same as an
        // escaped line feed. The quote that is not the delimiter stays as it is.
        if (c == U'\\' || c == delimiter.unicode())
            out += u'\\' + QString(QChar(c));
        else if (c == U'\n')
            out += QStringLiteral("\\n");
        else if (c == U'\r')
            out += QStringLiteral("\\r");
        else if (c == U'\t')
            out += QStringLiteral("\\t");
        else if (c < 0x20 || c == 0x7f || (c > 0x7f && !printable(c)))
            out += escaped(c);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out + delimiter;
}

// For example, TesseractError and "no data" give TesseractError('no data').
QString error_representation(QStringView kind, QStringView message) {
    return kind.toString() + u'(' + quoted(message) + u')';
}

QByteArray with_line_ends(QStringView text, QStringView separator) {
    QString converted = text.toString();
    // One pass over the text, so the line feed inside an inserted "\r\n" is not converted again.
    // The input must use bare line feeds: an existing "\r\n" would come out as "\r\r\n".
    converted.replace(u'\n', separator.toString());
    return converted.toUtf8();
}

QStringView platform_line_separator() {
#ifdef Q_OS_WIN
    return u"\r\n";
#else
    return u"\n";
#endif
}

// Returns 2 for a command line or hotkey that cannot be used, and 1 when a telling command fails,
// its text cannot be written or no display answers. The self-test has its own statuses; otherwise
// the event loop's status is passed on.
int main(int argc, char** argv) {
    // Qt strips the options it knows from argv, so look before it does. The
    // bytes stay bytes: a file name need not be valid in any encoding.
    QByteArrayList raw_arguments;
    for (int i = 0; i < argc; ++i)
        raw_arguments.append(QByteArray(argv[i]));
    // Answered before the application object exists, so without a display.
    const CommandLine line = parse_command_line(raw_arguments);
    // Errors come first, so a faulty command line ends with 2 even if it also asks for help.
    if (!line.error.isEmpty()) {
        write_text(stderr, QStringLiteral("tarnbeck: ") + line.error + u'\n' + usage_hint());
        return 2;
    }
    if (line.help)
        return write_text(stdout, usage_text()) ? 0 : 1;
    if (line.version)
        return write_text(stdout, version_text()) ? 0 : 1;
    if (line.bind_shortcut) {
        const auto key = hotkey_to_bind(line);
        // hotkey_to_bind has already written the reason.
        if (!key)
            return 2;
        // Capturing by reference works because the command runs before run_telling_command
        // returns. The program's path is looked up inside it, once the application object exists.
        return run_telling_command(argc, argv, [&key] {
            return bind_shortcut(QProcessEnvironment::systemEnvironment(),
                                 QCoreApplication::applicationFilePath(), *key);
        });
    }
    if (line.allow_screenshots)
        return run_telling_command(argc, argv, [] { return allow_screenshots(); });
    const std::optional<QByteArray> selftest_path = line.selftest_path;
    // The self-test never shows anything, so it must not need a display.
    if (selftest_path && needs_offscreen_platform(QProcessEnvironment::systemEnvironment()))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (!selftest_path) {
        if (const std::optional<QString> reason =
                nowhere_to_show(raw_arguments, QProcessEnvironment::systemEnvironment())) {
            // The reason ends in its own line feed, so it is written directly; write_text would
            // add a second one.
            const QByteArray text = reason->toLocal8Bit();
            std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
            return 1;
        }
    }

    QApplication app(argc, argv);
    // The name is also the window class on X11 (the desktop entry's
    // StartupWMClass), the desktop file name the app id on Wayland: how task
    // lists and switchers find the entry, its name and its icon, while the
    // caption stays blank.
    QApplication::setApplicationName(QStringLiteral("Tarnbeck"));
    QGuiApplication::setDesktopFileName(QLatin1StringView(tarnbeck_config::APP_ID));
    // Leaves before the instance code, so a self-test neither hands its request to a running
    // window nor takes the instance name.
    if (selftest_path)
        return run_selftest(*selftest_path);

    // One application per user and session: a later start only passes on
    // what it was asked for.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set when no instance name can be formed or when listening fails; either way the window still
    // opens, after a notice.
    QString problem;
    const QString instance_name = instance_server_name(environment, &problem);
    // Built from the saved arguments, since QApplication may have removed some from argv. The same
    // request later tells this process whether to start a capture itself.
    const InstanceMessage request{request_of(raw_arguments), activation_token_of(environment),
                                  line.copy};
    // An empty name skips the attempt. The request carries no hotkey, so a running instance cannot
    // adopt one, and the user is told instead.
    if (!instance_name.isEmpty() && send_to_running_instance(instance_name, request)) {
        if (line.hotkey)
            write_text(stderr, QStringLiteral("tarnbeck: already running; --hotkey takes effect "
                                              "when Tarnbeck next starts"));
        return 0;
    }
    // Declared before the window and so destroyed after it; the connection below ends with the
    // window, its receiver.
    InstanceServer instance;
    // Without the socket the application still works, only alone.
    if (!instance_name.isEmpty() && !instance.listen(instance_name))
        problem = instance_name + QStringLiteral(": ") + instance.error();
    if (!problem.isEmpty())
        say_running_alone(problem);

    main_window::RunOptions options;
    // The text is passed on unparsed, unlike in hotkey_to_bind; without a request the option keeps
    // its default.
    if (const auto requested = requested_hotkey(line, environment))
        options.hotkey = requested->text;
    options.copy_captures = line.copy;
    MainWindow window(app_paths::assets_folder(), options);
    QObject::connect(&instance, &InstanceServer::received, &window,
                     [&window](const InstanceMessage& message) {
                         // A capture with copy is handled completely here and returns, so
                         // copy_captures() is reached only by a request that brings the window
                         // forward.
                         if (message.request == InstanceRequest::capture && message.copy) {
                             window.begin_copied_selection();
                             return;
                         }
                         if (message.copy)
                             window.copy_captures();
                         if (message.request == InstanceRequest::capture)
                             window.begin_selection();
                         else
                             bring_to_front(window, message.activation_token);
                     });
    window.show();
    quit_when_destroyed_from_outside(window);
    // The first start serves its own capture request. Plain begin_selection() is enough even with
    // copy, because options.copy_captures has already told the window.
    if (request.request == InstanceRequest::capture)
        window.begin_selection();
    return QApplication::exec();
}

// Needs the application object, for fonts and for the event loop in read_text. Both checks run
// even if the first fails, so the result covers both.
int run_selftest(const QByteArray& out_path) {
    const Check recognition = recognition_check(render_sentence());
    const Check spelling = spelling_check();
    const QString result = recognition.text + spelling.text;
    // The file comes before standard output, so a result that cannot be printed is still kept
    // there.
    if (!out_path.isEmpty() && !write_result_file(out_path, result))
        return 2;
    if (!print_result(result))
        return 3;
    return recognition.passed && spelling.passed ? 0 : 1;
}

} // namespace app_main
