// The spell checker over Hunspell and the English dictionary the user's
// locale asks for (en_GB, en_CA, en_AU where installed), else en_US.
#include "app/paths.h"
#include "spellcheck/words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <hunspell/hunspell.hxx>

using namespace Qt::StringLiterals;

namespace spellcheck {

namespace {

// Finds an English dictionary for the user's interface languages and answers spelling queries from
// it through Hunspell. The languages become a list of dictionary names in order of preference, the
// names are searched for in the dictionary folders, and the first complete .aff and .dic pair is
// checked and loaded. Words are converted to the dictionary's own encoding on the way in and
// suggestions back on the way out. Problems with finding or opening a dictionary surface as
// SpellCheckerError.
constexpr auto DEFAULT_DICTIONARY = "en_US";
// The other English spellings a user's locale may ask for.
constexpr std::array<const char*, 3> REGIONAL_DICTIONARIES{"en_GB", "en_CA", "en_AU"};

// A word every English dictionary holds; without it the files are damaged.
const std::string PROBE_WORD = "the";

// Hunspell opens files with fopen: the local encoding, or on Windows UTF-8
// behind the long-path prefix.
std::string hunspell_path(const QString& path) {
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) {
        // The prefix turns off Windows' own path clean-up, so the path must already be absolute
        // and use backslashes.
        const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        return QString(QStringLiteral("\\\\?\\") + native).toStdString();
    }
    return QFile::encodeName(path).toStdString();
}

// Hunspell's constructor does not report a file it cannot open, so the files are tried here first,
// where the failure can become an exception with a reason.
void require_readable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SpellCheckerError("cannot read the dictionary file " + path.toStdString() + ": " +
                                file.errorString().toStdString());
}

// A .dic file begins with its word count.
void require_word_count(const QString& dic_path) {
    QFile file(dic_path);
    if (!file.open(QIODevice::ReadOnly))
        throw SpellCheckerError("cannot read the dictionary file " + dic_path.toStdString());
    // The limit keeps a damaged file without line breaks from being read whole.
    QByteArray first_line = file.readLine(64);
    // Some dictionaries (Debian's en_GB) begin with a UTF-8 byte order mark,
    // which Hunspell skips too.
    if (first_line.startsWith("\xEF\xBB\xBF"))
        first_line.remove(0, 3);
    bool ok = false;
    // Trimming drops the line ending, so "49568\r\n" gives 49568. An empty line, a zero or any
    // further text on the line is refused.
    const qlonglong count = first_line.trimmed().toLongLong(&ok);
    if (!ok || count <= 0)
        throw SpellCheckerError("the dictionary file " + dic_path.toStdString() + " is damaged");
}

// The const queries share a cache of the last search, so concurrent calls on one object need a
// lock outside it.
class HunspellChecker final : public SpellChecker {
public:
    HunspellChecker(const QString& aff_path, const QString& dic_path)
        : hunspell(std::make_unique<Hunspell>(hunspell_path(aff_path).c_str(),
                                              hunspell_path(dic_path).c_str())) {
        const std::string& name = hunspell->get_dict_encoding();
        // Qt ignores case and dashes here, so Hunspell's "ISO8859-1" matches Latin-1. A name Qt
        // does not know ends the construction.
        const std::optional<QStringConverter::Encoding> found =
            QStringConverter::encodingForName(name.c_str());
        if (!found)
            throw SpellCheckerError("the dictionary's encoding " + name + " is not supported");
        encoding = *found;
        if (!hunspell->spell(PROBE_WORD))
            throw SpellCheckerError("the dictionary " + dic_path.toStdString() +
                                    " is damaged: it lacks \"" + PROBE_WORD + "\"");
    }

    QSet<QString> unknown(const QSet<QString>& words) const override {
        QSet<QString> missing;
        for (const QString& word : words) {
            if (!knows(word))
                missing.insert(word);
        }
        return missing;
    }

    std::optional<QString> correction(const QString& word) const override {
        if (knows(word))
            return word;
        // This refers to the cache, which the next search for another word overwrites, so the
        // result is copied out before returning.
        const QStringList& found = suggestions(word);
        if (found.isEmpty())
            return std::nullopt;
        return found.front();
    }

    QSet<QString> candidates(const QString& word) const override {
        if (knows(word))
            return {word};
        // The set loses Hunspell's order; only correction() keeps its first choice.
        const QStringList& found = suggestions(word);
        return QSet<QString>(found.begin(), found.end());
    }

private:
    std::optional<std::string> encoded(const QString& word) const {
        QStringEncoder encoder(encoding);
        const QByteArray bytes = encoder.encode(word);
        // The encoder puts a substitute in place of a character it cannot express, and looking
        // that up would check a different word.
        if (encoder.hasError())
            return std::nullopt;
        return bytes.toStdString();
    }

    QString decoded(const std::string& bytes) const {
        QStringDecoder decoder(encoding);
        return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

    bool spells(const QString& word) const {
        // A word the encoding cannot express cannot be in the dictionary, so it counts as unknown
        // instead of failing.
        const std::optional<std::string> bytes = encoded(word);
        return bytes && hunspell->spell(*bytes);
    }

    // Queries come in lower case, but the dictionary keeps names and
    // acronyms capitalised ("Paris", "NASA"): any of those forms counts.
    bool knows(const QString& word) const {
        if (spells(word))
            return true;
        // For "nasa" the lookups are "nasa", "Nasa" and "NASA". The comparisons skip a form
        // already tried: for "i" both changed forms are "I", which is looked up once.
        const QString name = capitalized(word);
        if (name != word && spells(name))
            return true;
        const QString upper = word.toUpper();
        return upper != word && upper != name && spells(upper);
    }

    // One Hunspell search serves both correction and candidates.
    const QStringList& suggestions(const QString& word) const {
        // The flag is needed because an unset cached_word equals an empty query. A word that
        // cannot be encoded is cached too, with no suggestions.
        if (cached_word != word || !cache_valid) {
            cached_suggestions.clear();
            if (const std::optional<std::string> bytes = encoded(word)) {
                for (const std::string& found : hunspell->suggest(*bytes))
                    cached_suggestions.append(decoded(found));
            }
            cached_word = word;
            cache_valid = true;
        }
        return cached_suggestions;
    }

    std::unique_ptr<Hunspell> hunspell;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    mutable QString cached_word;
    mutable QStringList cached_suggestions;
    mutable bool cache_valid = false;
};

} // namespace

QStringList dictionary_folders() {
    QStringList folders{app_paths::dictionary_folder()};
    for (const auto* name : {"hunspell", "myspell", "myspell/dicts"})
        folders +=
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                      QString::fromLatin1(name), QStandardPaths::LocateDirectory);
    // The first occurrence stays, so the order still ranks the folders, with the application's own
    // in front.
    folders.removeDuplicates();
    return folders;
}

std::unique_ptr<SpellChecker> create_spellchecker_from(const QString& aff_path,
                                                       const QString& dic_path) {
    // These checks come before the constructor so that Hunspell is given only files that opened
    // and a plausible word count.
    require_readable(aff_path);
    require_readable(dic_path);
    require_word_count(dic_path);
    return std::make_unique<HunspellChecker>(aff_path, dic_path);
}

QStringList dictionary_names_for(const QStringList& ui_languages) {
    const QString fallback = QString::fromLatin1(DEFAULT_DICTIONARY);
    // "de-DE" is passed over. "en-Latn-GB" tries "en_LATN", which matches nothing, then "en_GB",
    // and returns en_GB followed by en_US.
    for (const QString& language : ui_languages) {
        // "en-GB", "en-Latn-GB", "en_GB.UTF-8": the language, then a region.
        const QStringList parts =
            language.section(u'.', 0, 0).section(u'@', 0, 0).split(QRegularExpression(u"[-_]"_s));
        // Splitting gives at least one part even for an empty string, so front() is valid.
        if (parts.front().compare(u"en", Qt::CaseInsensitive) != 0)
            continue;
        // The first English one decides.
        for (const QString& part : parts.sliced(1)) {
            const QString name = QStringLiteral("en_") + part.toUpper();
            for (const char* regional : REGIONAL_DICTIONARIES)
                if (name == QLatin1StringView(regional))
                    return {name, fallback};
        }
        // With "en-US" before "en-GB" the user prefers American spelling, so the later entry must
        // not be looked at.
        break;
    }
    return {fallback};
}

std::unique_ptr<SpellChecker> create_spellchecker_for(const QStringList& names) {
    const QStringList folders = dictionary_folders();
    // Names are the outer loop, so en_GB in the last folder still wins over en_US in the first.
    for (const QString& name : names) {
        for (const QString& folder : folders) {
            const QDir dir(folder);
            const QString aff = dir.filePath(name + QStringLiteral(".aff"));
            const QString dic = dir.filePath(name + QStringLiteral(".dic"));
            // Half a pair is passed over, but a complete pair that turns out damaged throws and
            // ends the search without trying the next name.
            if (QFileInfo(aff).isFile() && QFileInfo(dic).isFile())
                return create_spellchecker_from(aff, dic);
        }
    }
    throw SpellCheckerError(
        "no English dictionary (" + names.join(QStringLiteral(" or ")).toStdString() +
        ", .aff and .dic) in " + folders.join(QStringLiteral(", ")).toStdString());
}

std::unique_ptr<SpellChecker> create_spellchecker() {
    return create_spellchecker_for(dictionary_names_for(QLocale::system().uiLanguages()));
}

} // namespace spellcheck
