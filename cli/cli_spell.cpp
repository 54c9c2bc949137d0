// tarnbeck-cli spell: the dictionary's view of words, and the replacements
// the text box's menu would offer for them.
#include "cli.h"
#include "spellcheck/spellcheck.h"
#include "text_tools/text_tools.h"

#include <QCoreApplication>

namespace cli {

namespace {

struct WordReport {
    std::string word;
    bool known = false;
    std::optional<std::string> correction;
    std::vector<std::string> suggestions;
};

// The lower-case key decides whether the word is known and what its correction is, while
// suggestions_for gets the word as typed. For "Hello" the first two ask about "hello" and the last
// about "Hello"; the report keeps the user's own spelling.
WordReport look_up(const spellcheck::SpellChecker& checker, const std::string& word) {
    const QString text = QString::fromStdString(word);
    // The application always asks in lower case.
    const QString key = text.toLower();
    WordReport report{word, !checker.unknown({key}).contains(key), std::nullopt, {}};
    if (const std::optional<QString> correction = checker.correction(key))
        report.correction = correction->toStdString();
    for (const QString& suggestion : spellcheck::suggestions_for(checker, text))
        report.suggestions.push_back(suggestion.toStdString());
    return report;
}

// A separator goes in once out holds text, so "cat" and "cut" give "cat, cut", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

std::string plain_line(const WordReport& report) {
    return report.word + ": " + (report.known ? "known" : "unknown") +
           "; correction: " + report.correction.value_or("none") + "; suggestions: " +
           (report.suggestions.empty() ? std::string("none") : joined(report.suggestions, ", "));
}

// Suggestions are quoted before they are joined, so a comma or quote inside one cannot break the
// array. A missing correction is null here, where plain_line prints "none"; no suggestions give an
// empty array.
std::string json_line(const WordReport& report) {
    std::vector<std::string> suggestions;
    for (const std::string& suggestion : report.suggestions)
        suggestions.push_back(json_quote(suggestion));
    return "{\"word\": " + json_quote(report.word) +
           ", \"known\": " + (report.known ? "true" : "false") + ", \"correction\": " +
           (report.correction ? json_quote(*report.correction) : std::string("null")) +
           ", \"suggestions\": [" + joined(suggestions, ", ") + "]}";
}

} // namespace

int run_spell(const Invocation& inv) {
    const ParsedArgs args = parse_args(inv.args, "spell");
    if (args.positional.empty())
        throw UsageError("spell needs at least one word (tarnbeck-cli spell [--json] WORD...)");
    // All words are checked before the dictionary is loaded, so one bad word means no output for
    // the good ones before it.
    for (const std::string& word : args.positional) {
        // Only the part before the bad byte is quoted, since json_quote needs valid UTF-8. For the
        // bytes a, b, 0xFF the message shows "ab" and byte 2.
        if (const std::optional<std::size_t> at = text_tools::first_invalid_utf8(word))
            throw UsageError("the word " + json_quote(std::string_view(word).substr(0, *at)) +
                             "... is not valid UTF-8 (byte " + std::to_string(*at) + ")");
    }

    // The dictionary lies in the application's data folder, found from
    // the executable's path.
    const QCoreApplication app(inv.argc, inv.argv);
    // Declared outside the try block because the loop below uses it. Only a failed load is handled
    // here; other exceptions go on to main.
    std::unique_ptr<spellcheck::SpellChecker> checker;
    try {
        checker = spellcheck::create_spellchecker();
    } catch (const spellcheck::SpellCheckerError& error) {
        write_stderr(std::string("tarnbeck-cli: the spell checker could not be loaded: ") +
                     error.what() + '\n');
        return EXIT_FAILURE_RESULT;
    }
    // An unknown word is a result and not a failure, so the status stays 0. Each line is flushed
    // before the next word is looked up.
    for (const std::string& word : args.positional) {
        const WordReport report = look_up(*checker, word);
        write_stdout((args.json ? json_line(report) : plain_line(report)) + '\n');
    }
    return EXIT_OK;
}

} // namespace cli
