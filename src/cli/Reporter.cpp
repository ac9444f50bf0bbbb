// Names are read as UTF-8 pieces: a character a person can see, a control character (C0, DEL,
// C1, and the marks that reorder or break a line when shown), or a byte that is not UTF-8. Each
// output decides from the pieces what to quote; none passes a control piece on raw.
#include "cli/Reporter.h"

#include "VynVersion.h"
#include "cli/OptionTable.h"
#include "cli/TabStopList.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>

namespace cli {

using engine::ColumnRules;
using engine::LineEndForm;
using engine::SpacesToTabs;

namespace {

constexpr const char* kProgram = "vyn-convert: ";

struct Piece {
    enum Kind { Printable, Control, Invalid } kind;
    std::size_t size;
    char32_t code;  // Printable and Control
};

bool IsControlCode(char32_t code) {
    return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x061c || code == 0x200e ||
           code == 0x200f || (code >= 0x2028 && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069);
}

Piece PieceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {IsControlCode(lead) ? Piece::Control : Piece::Printable, 1, lead};
    std::size_t size = 0;
    char32_t code = 0, lowest = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        size = 2, code = lead & 0x1f, lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        size = 3, code = lead & 0x0f, lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        size = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return {Piece::Invalid, 1, 0};
    }
    if (at + size > text.size())
        return {Piece::Invalid, 1, 0};
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return {Piece::Invalid, 1, 0};
        code = (code << 6) | (byte(i) & 0x3f);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if (code < lowest || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return {Piece::Invalid, 1, 0};
    return {IsControlCode(code) ? Piece::Control : Piece::Printable, size, code};
}

template <typename Each>
void ForEachPiece(std::string_view text, Each each) {
    for (std::size_t at = 0; at < text.size();) {
        const Piece piece = PieceAt(text, at);
        each(piece, text.substr(at, piece.size));
        at += piece.size;
    }
}

bool HasControlOrInvalid(std::string_view text) {
    bool found = false;
    ForEachPiece(text, [&](const Piece& piece, std::string_view) {
        found = found || piece.kind != Piece::Printable;
    });
    return found;
}

// A byte as the shell's $'...' and C write it.
std::string ByteEscape(unsigned char c) {
    static const char kLetters[] = "abtnvfr";
    char escape[8];
    if (c >= '\a' && c <= '\r')
        std::snprintf(escape, sizeof escape, "\\%c", kLetters[c - '\a']);
    else
        std::snprintf(escape, sizeof escape, "\\%03o", c);
    return escape;
}

bool IsShellPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_./+,:@%=-", c) != nullptr;
}

// Single quotes around it all; a quote itself as '\'', and control characters and bytes that
// are not UTF-8 in $'...' between two quoted stretches, as GNU tools write them.
std::string ShellQuote(std::string_view text, bool quoteLeadingDash, bool plainUnicode) {
    bool plain = !text.empty() && !(quoteLeadingDash && text[0] == '-');
    ForEachPiece(text, [&](const Piece& piece, std::string_view bytes) {
        if (piece.kind != Piece::Printable || (piece.size == 1 && !IsShellPlain(bytes[0])) ||
            (piece.size > 1 && !plainUnicode))
            plain = false;
    });
    if (plain)
        return std::string(text);
    std::string quoted = "'";
    bool escaping = false;
    ForEachPiece(text, [&](const Piece& piece, std::string_view bytes) {
        const bool escaped = piece.kind != Piece::Printable;
        if (escaped != escaping)
            quoted += escaped ? "'$'" : "''";
        escaping = escaped;
        if (escaped) {
            for (const char c : bytes)
                quoted += ByteEscape(static_cast<unsigned char>(c));
        } else if (bytes == "'") {
            quoted += "'\\''";
        } else {
            quoted += bytes;
        }
    });
    // After $'...' a quoted stretch opens again, empty, and closes as any other would.
    return quoted + (escaping ? "'''" : "'");
}

// What a reason may hold that did not come through QuotedName (a project file's path within
// it): control characters and bytes that are not UTF-8 as C escapes, the rest as it is.
std::string Visible(std::string_view text) {
    if (!HasControlOrInvalid(text))
        return std::string(text);
    std::string shown;
    ForEachPiece(text, [&](const Piece& piece, std::string_view bytes) {
        if (piece.kind == Piece::Printable) {
            shown += bytes;
        } else {
            for (const char c : bytes)
                shown += ByteEscape(static_cast<unsigned char>(c));
        }
    });
    return shown;
}

// The path as patch and git apply take it after "a/" and "b/": "." segments and doubled
// slashes dropped (git refuses "a/./src/x.c").
std::string DiffPath(const std::string& path) {
    std::string clean;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string segment = path.substr(start, slash - start);
        if (!segment.empty() && segment != ".") {
            if (!clean.empty())
                clean += '/';
            clean += segment;
        }
        start = slash + 1;
    }
    return clean.empty() ? path : clean;
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What each kind of finding is about, for the rules a SARIF log lists.
const char* KindDescription(FindingKind kind) {
    switch (kind) {
        case FindingKind::Indent:
            return "Indentation that the conversion rewrites";
        case FindingKind::Spaces:
            return "A run of spaces inside a line that the conversion rewrites";
        case FindingKind::Tabs:
            return "A tab inside a line that the conversion expands";
        case FindingKind::Trailing:
            return "Spaces or tabs before the line end";
        case FindingKind::Eol:
            return "A line end of the form the conversion replaces";
        case FindingKind::FinalNewline:
            return "No line end at the end of the file";
        case FindingKind::BlankAtEnd:
            return "A blank line at the end of the file";
        case FindingKind::Charset:
            return "A byte order mark against the charset, or bytes that are not UTF-8";
        case FindingKind::LineLength:
            return "A line longer than the project allows";
    }
    return KindName(kind);  // a kind added without a description is still a rule of its own
}

// The columns of SARIF count UTF-16 code units; a byte that is not UTF-8 counts as one, as the
// U+FFFD a reader puts in its place.
std::uint64_t Utf16Units(std::string_view text) {
    std::uint64_t units = 0;
    ForEachPiece(text, [&](const Piece& piece, std::string_view) {
        units += piece.kind != Piece::Invalid && piece.code >= 0x10000 ? 2 : 1;
    });
    return units;
}

std::string Hex16(std::uint64_t value) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return hex;
}

std::string SarifResult(const std::string& uri, const Finding& finding, const std::string& message,
                        std::string_view before, std::string_view after) {
    const std::string line = std::to_string(finding.line);
    const std::size_t columnByte = std::min<std::size_t>(finding.column - 1, before.size());
    const std::string column = std::to_string(Utf16Units(before.substr(0, columnByte)) + 1);
    const std::string location = "{\"artifactLocation\":{\"uri\":" + uri + "}";
    std::string result =
        ",\n{\"ruleId\":\"" + std::string(KindName(finding.kind)) +
        "\",\"ruleIndex\":" + std::to_string(static_cast<std::size_t>(finding.kind)) +
        ",\"level\":\"warning\",\"message\":{\"text\":" + JsonString(message) +
        "},\"locations\":[{\"physicalLocation\":" + location +
        ",\"region\":{\"startLine\":" + line + ",\"startColumn\":" + column + "}}}]";
    // JSON text cannot carry bytes that are not UTF-8: such a line gets no fix rather than one
    // that would write U+FFFD into the file.
    // A rule that no conversion fixes (a line too long) leaves the line as it is: no fix either.
    if (before != after && IsValidUtf8(before) && IsValidUtf8(after)) {
        const bool ended = !before.empty() && (before.back() == '\n' || before.back() == '\r');
        // The whole line with its line end: up to the start of the next line, or for a last line
        // without one, up to its end.
        const std::string end =
            ended ? "\"endLine\":" + std::to_string(finding.line + 1) + ",\"endColumn\":1"
                  : "\"endLine\":" + line +
                        ",\"endColumn\":" + std::to_string(Utf16Units(before) + 1);
        result += ",\"fixes\":[{\"artifactChanges\":[" + location +
                  ",\"replacements\":[{\"deletedRegion\":{\"startLine\":" + line +
                  ",\"startColumn\":1," + end +
                  "},\"insertedContent\":{\"text\":" + JsonString(after) + "}}]}]}]";
    }
    return result + "}";
}

}  // namespace

std::string QuotedName(std::string_view name) {
    return ShellQuote(name, false, true);
}

std::string ShellQuoted(std::string_view word) {
    return ShellQuote(word, true, false);
}

std::string RowName(std::string_view name) {
    return HasControlOrInvalid(name) ? QuotedName(name) : std::string(name);
}

std::string GithubEscaped(std::string_view text, bool property) {
    std::string escaped;
    ForEachPiece(text, [&](const Piece& piece, std::string_view bytes) {
        for (const char c : bytes) {
            const bool escape =
                piece.kind != Piece::Printable || c == '%' || (property && (c == ':' || c == ','));
            if (escape) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                escaped += hex;
            } else {
                escaped += c;
            }
        }
    });
    return escaped;
}

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    ForEachPiece(text, [&](const Piece& piece, std::string_view bytes) {
        if (piece.kind == Piece::Invalid) {
            quoted += "\\ufffd";
        } else if (piece.kind == Piece::Control) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(piece.code));
            quoted += escape;
        } else if (bytes == "\"" || bytes == "\\") {
            quoted += '\\';
            quoted += bytes;
        } else {
            quoted += bytes;
        }
    });
    return quoted + "\"";
}

bool IsValidUtf8(std::string_view text) {
    bool valid = true;
    ForEachPiece(text, [&](const Piece& piece, std::string_view) {
        valid = valid && piece.kind != Piece::Invalid;
    });
    return valid;
}

std::string Base64(std::string_view bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (left > 1)
            group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[at + 2]);
        encoded += kDigits[(group >> 18) & 63];
        encoded += kDigits[(group >> 12) & 63];
        encoded += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        encoded += left > 2 ? kDigits[group & 63] : '=';
    }
    return encoded;
}

std::string GitQuotedPath(std::string_view path) {
    const bool quote = std::any_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\';
    });
    if (!quote)
        return std::string(path);
    std::string quoted = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            quoted += ByteEscape(byte);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string VisibleLines(std::string_view text) {
    std::string shown;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        shown += Visible(text.substr(start, end - start));
        if (end < text.size())
            shown += '\n';
        start = end + 1;
    }
    return shown;
}

std::string RowPath(FindingFormat format, const std::string& path) {
    switch (format) {
        case FindingFormat::Gcc:
            return RowName(path);
        case FindingFormat::Github:
            return GithubEscaped(path, true);
        case FindingFormat::Json:
            // "path" is always valid UTF-8; a name that is not gives its bytes in "path_bytes".
            return JsonString(path) +
                   (IsValidUtf8(path) ? "" : ",\"path_bytes\":\"" + Base64(path) + "\"");
        case FindingFormat::Sarif:
            return JsonString(UriReference(path));
        case FindingFormat::CodeClimate:
            // The exact bytes of the name go into the fingerprint, so that two names that are
            // not UTF-8 and read the same in "path" still differ there.
            return Hex16(Fnv1a(std::string(path) + '\0')) + JsonString(path);
        case FindingFormat::Names:
        case FindingFormat::Checkstyle:
            break;
    }
    return "";
}

void AppendFinding(std::string& out, FindingFormat format, const std::string& rowPath,
                   const Finding& finding, std::string_view before, std::string_view after) {
    if (format == FindingFormat::Gcc) {
        // A file with many changed lines writes a row for each: its numbers and its kind are
        // gathered on the stack and appended at once, as a row is mostly the cost of appending.
        // The messages are the program's own words, so printable ASCII needs no look for what
        // to show escaped.
        const std::string& message = finding.message;
        const bool plain = std::all_of(message.begin(), message.end(),
                                       [](char c) { return c >= ' ' && c <= '~'; });
        constexpr std::string_view kWarning = ": warning: ";
        char head[1 + 20 + 1 + 20 + kWarning.size()];  // ":line:column: warning: "
        char* at = head;
        *at++ = ':';
        at = std::to_chars(at, at + 20, finding.line).ptr;
        *at++ = ':';
        at = std::to_chars(at, at + 20, finding.column).ptr;
        at = std::copy(kWarning.begin(), kWarning.end(), at);
        out += rowPath;
        out.append(head, static_cast<std::size_t>(at - head));
        if (finding.rule.empty() && plain)
            out += message;
        else
            out += Visible(finding.rule.empty() ? message : message + " (" + finding.rule + ")");
        const std::string_view kind = KindWord(finding.kind);
        char tail[2 + 24 + 2];  // " [kind]\n"; the longest kind has 15 letters
        at = tail;
        *at++ = ' ';
        *at++ = '[';
        at = std::copy(kind.begin(), kind.end(), at);
        *at++ = ']';
        *at++ = '\n';
        out.append(tail, static_cast<std::size_t>(at - tail));
        return;
    }
    const std::string line = std::to_string(finding.line);
    const std::string column = std::to_string(finding.column);
    const std::string message =
        finding.rule.empty() ? finding.message : finding.message + " (" + finding.rule + ")";
    switch (format) {
        case FindingFormat::Github:
            out += "::warning file=" + rowPath + ",line=" + line + ",col=" + column +
                   "::" + GithubEscaped(message, false) + "\n";
            return;
        case FindingFormat::Json:
            out += "{\"path\":" + rowPath + ",\"line\":" + line + ",\"column\":" + column +
                   ",\"kind\":\"" + KindName(finding.kind) + "\"" +
                   (finding.rule.empty() ? "" : ",\"rule\":" + JsonString(finding.rule)) + "}\n";
            return;
        case FindingFormat::Sarif:
            out += SarifResult(rowPath, finding, message, before, after);
            return;
        case FindingFormat::Checkstyle:
            out += "<error line=\"" + line + "\" column=\"" + column +
                   "\" severity=\"warning\" message=" + XmlAttribute(Visible(message)) +
                   " source=\"vyn-convert." + KindName(finding.kind) + "\"/>\n";
            return;
        case FindingFormat::CodeClimate: {
            // One finding a line: the name, the line, its kind and its text tell it apart, and
            // stay the same from run to run while the line does.
            std::uint64_t hash = std::stoull(rowPath.substr(0, 16), nullptr, 16);
            hash = Fnv1a(line + '\0' + KindName(finding.kind) + '\0', hash);
            hash = Fnv1a(before, hash);
            out += ",\n{\"type\":\"issue\",\"check_name\":\"" +
                   std::string(KindName(finding.kind)) +
                   "\",\"description\":" + JsonString(message) +
                   ",\"categories\":[\"Style\"],\"severity\":\"minor\",\"fingerprint\":\"" +
                   Hex16(hash) + "\",\"location\":{\"path\":" + rowPath.substr(16) +
                   ",\"lines\":{\"begin\":" + line + "}}}";
            return;
        }
        case FindingFormat::Gcc:
        case FindingFormat::Names:
            return;
    }
}

std::string FormatFinding(FindingFormat format, const std::string& rowPath, const Finding& finding,
                          std::string_view before, std::string_view after) {
    std::string row;
    AppendFinding(row, format, rowPath, finding, before, after);
    return row;
}

std::string ReportOpening(FindingFormat format) {
    switch (format) {
        case FindingFormat::Sarif: {
            std::string opening =
                "{\"version\":\"2.1.0\",\"$schema\":\"https://json.schemastore.org/"
                "sarif-2.1.0.json\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"vyn-convert\","
                "\"version\":\"" VYN_VERSION "\",\"rules\":[";
            // Every kind there is, in the order of FindingKind: a result's ruleIndex is its kind.
            for (std::size_t i = 0; *KindName(static_cast<FindingKind>(i)); ++i) {
                const auto kind = static_cast<FindingKind>(i);
                opening +=
                    std::string(i ? "," : "") + "\n{\"id\":\"" + KindName(kind) +
                    "\",\"shortDescription\":{\"text\":" + JsonString(KindDescription(kind)) + "}}";
            }
            return opening + "]}},\"columnKind\":\"utf16CodeUnits\",\"results\":[";
        }
        case FindingFormat::Checkstyle:
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n";
        case FindingFormat::CodeClimate:
            return "[";
        case FindingFormat::Names:
        case FindingFormat::Gcc:
        case FindingFormat::Github:
        case FindingFormat::Json:
            break;
    }
    return "";
}

std::string ReportClosing(FindingFormat format) {
    switch (format) {
        case FindingFormat::Sarif:
            return "\n]}]}\n";
        case FindingFormat::Checkstyle:
            return "</checkstyle>\n";
        case FindingFormat::CodeClimate:
            return "\n]\n";
        case FindingFormat::Names:
        case FindingFormat::Gcc:
        case FindingFormat::Github:
        case FindingFormat::Json:
            break;
    }
    return "";
}

char ItemSeparator(FindingFormat format) {
    return format == FindingFormat::Sarif || format == FindingFormat::CodeClimate ? ',' : 0;
}

std::string FileOpening(FindingFormat format, const std::string& path) {
    // As the gcc rows name it: a name with a control character or bytes that are not UTF-8
    // quoted as a shell reads it back.
    return format == FindingFormat::Checkstyle ? "<file name=" + XmlAttribute(RowName(path)) + ">\n"
                                               : "";
}

std::string FileClosing(FindingFormat format) {
    return format == FindingFormat::Checkstyle ? "</file>\n" : "";
}

std::string UriReference(std::string_view path) {
    std::string uri = path.starts_with("//") ? "/." : "";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("-._~/", c) != nullptr) {
            uri += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            uri += hex;
        }
    }
    return uri;
}

// XML 1.0 holds no C0 control character but tab, LF and CR, not even as a reference, nor U+FFFE
// and U+FFFF, nor bytes that are not UTF-8: each of those becomes U+FFFD, so the document stays
// well-formed. Callers hand it text whose control characters are already written as escapes
// (RowName, Visible), so in practice nothing is lost; tab, LF and CR, which a parser would turn
// into spaces in an attribute, and the other control characters XML allows are written as
// character references, and the five markup characters as entities.
std::string XmlAttribute(std::string_view text) {
    std::string quoted = "\"";
    ForEachPiece(text, [&](const Piece& piece, std::string_view bytes) {
        const bool forbidden =
            piece.kind == Piece::Invalid ||
            (piece.code < 0x20 && piece.code != '\t' && piece.code != '\n' && piece.code != '\r') ||
            piece.code == 0xfffe || piece.code == 0xffff;
        if (forbidden) {
            quoted += "\xEF\xBF\xBD";
        } else if (piece.kind == Piece::Control) {
            quoted += "&#" + std::to_string(static_cast<unsigned>(piece.code)) + ";";
        } else if (bytes == "&") {
            quoted += "&amp;";
        } else if (bytes == "<") {
            quoted += "&lt;";
        } else if (bytes == ">") {
            quoted += "&gt;";
        } else if (bytes == "\"") {
            quoted += "&quot;";
        } else if (bytes == "'") {
            quoted += "&apos;";
        } else {
            quoted += bytes;
        }
    });
    return quoted + "\"";
}

std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string NameRow(const std::string& name, bool nulSeparated) {
    return nulSeparated ? name + '\0' : RowName(name) + '\n';
}

std::string DiffHeader(const std::string& path) {
    const std::string clean = DiffPath(path);
    const std::string before = GitQuotedPath("a/" + clean), after = GitQuotedPath("b/" + clean);
    // As git does: a name with a space, unquoted, ends at a tab, so that patch reads it whole.
    const char* end = before.front() != '"' && clean.find(' ') != std::string::npos ? "\t\n" : "\n";
    return "diff --git " + before + " " + after + "\n--- " + before + end + "+++ " + after + end;
}

std::string ErrorLine(const std::string& error) {
    return kProgram + Visible(error);
}

std::string FileSaidLine(const std::string& name, const std::string& said) {
    return kProgram + QuotedName(name) + ": " + Visible(said);
}

std::string ConvertedLine(const std::string& name, unsigned long links) {
    std::string line = kProgram + QuotedName(name) + ": converted";
    if (links > 1) {
        const unsigned long others = links - 1;
        line += "; hard link split: its " + std::to_string(others) + " other name" +
                (others == 1 ? "" : "s") + " keep" + (others == 1 ? "s" : "") + " the old text";
    }
    return line;
}

std::string OutputFailedLine(int error) {
    return std::string(kProgram) + "standard output: " + std::strerror(error);
}

std::string UsageErrorText(const std::string& usageError) {
    return Visible(usageError) + "\n" + kUsageHint + "\n";
}

std::string OverrideWarningLine(const std::string& overriding) {
    return std::string(kProgram) +
           "warning: the command line overrides .editorconfig: " + overriding;
}

std::string LeftAloneLine(std::size_t count, std::size_t total, bool verbose) {
    return kProgram + ("left " + std::to_string(count) + " of " + Counted(total, "file", "files")) +
           " alone: no .editorconfig section matches " + (count == 1 ? "it" : "them") +
           (verbose ? "" : " (--verbose names them)");
}

std::string NoRulesAnywhereLine(std::size_t total) {
    return kProgram +
           ("warning: no .editorconfig section matches " +
            (total == 1 ? std::string("the file")
                        : "any of the " + std::to_string(total) + " files")) +
           "; nothing was checked or changed";
}

std::string NotTextLine(std::size_t count, bool verbose) {
    return kProgram + ("passed over " + std::to_string(count)) +
           (count == 1 ? " file that holds" : " files that hold") + " a zero byte" +
           (verbose ? "" : " (--verbose names them)");
}

std::string ProgressText(std::size_t done, std::size_t total, std::uint64_t bytesRead) {
    return kProgram + (std::to_string(done) + " of " + std::to_string(total)) + " files, " +
           std::to_string(bytesRead >> 20) + " MiB read";
}

std::vector<std::string> ConversionArguments(const CommandLine& line) {
    using A = OptionAction;
    std::vector<std::string> arguments;
    // With --editorconfig an option given is named even when it is the default: it overrides
    // what the project's files say, and without it the command would do what they say instead.
    const bool given = line.editorConfig;
    // What chooses the files and their rules comes first, as a person would write it.
    if (line.editorConfig)
        arguments.push_back(OptionWord(A::EditorConfig));
    if (line.noIgnore)
        arguments.push_back(OptionWord(A::NoIgnore));
    if (line.noDefaultExcludes)
        arguments.push_back(OptionWord(A::NoDefaultExcludes));
    for (const auto& glob : line.excludes)
        arguments.push_back(ShellQuoted(OptionWord(A::Exclude, glob)));
    for (const auto& glob : line.includes)
        arguments.push_back(ShellQuoted(OptionWord(A::Include, glob)));
    if (!line.changedSince.empty())
        arguments.push_back(ShellQuoted(OptionWord(A::ChangedSince, line.changedSince)));
    // --leading-only alone counts as an editor does; with --editorconfig, --rules=editor given
    // beside it asks a project's indentation to be converted on whole lines.
    if (line.leadingOnly)
        arguments.push_back(OptionWord(A::LeadingOnly));
    if (line.rules == ColumnRules::Editor && (!line.leadingOnly || (given && line.given.rules)))
        arguments.push_back(OptionWord(A::Rules, "editor"));
    if (line.options.direction == SpacesToTabs)
        arguments.push_back(OptionWord(A::ToTabs));
    else if (given && line.given.direction)
        arguments.push_back(OptionWord(A::ToSpaces));
    if (line.tabStops.IsList())
        arguments.push_back(LetterWord(A::TabStops, TabStopListText(line.tabStops)));
    else if (line.options.tabWidth != 8 || (given && line.given.width))
        arguments.push_back(LetterWord(A::Width, std::to_string(line.options.tabWidth)));
    if (line.fromWidth)
        arguments.push_back(OptionWord(A::FromWidth, std::to_string(line.fromWidth)));
    if (line.options.stripExcessSpacing)
        arguments.push_back(OptionWord(A::StripExcess));
    if (line.options.truncateTrailingSpaces)
        arguments.push_back(OptionWord(A::TruncateTrailing));
    if (line.hygiene.trimTrailing)
        arguments.push_back(OptionWord(A::TrimTrailing));
    if (line.hygiene.lineEnds != LineEndForm::Keep || (given && line.given.eol))
        arguments.push_back(OptionWord(A::LineEnds, LineEndsValue(line.hygiene.lineEnds)));
    const std::string finalNewline = FinalNewlineValue(line.hygiene);
    if (finalNewline != "keep" || (given && line.given.finalNewline))
        arguments.push_back(OptionWord(A::FinalNewline, finalNewline));
    return arguments;
}

std::string UnfixableLine(std::size_t files, std::uint64_t lines) {
    return kProgram + Counted(lines, "line", "lines") + " in " + Counted(files, "file", "files") +
           (lines == 1 ? " breaks" : " break") +
           " max_line_length or charset, which vyn-convert does not fix";
}

// The command is rebuilt from what was parsed, not copied from the arguments: it names only the
// options that change the result and only the files that would change, and rewrites them in
// place (standard input, which cannot be, is converted to standard output instead).
std::string FixSummary(const CommandLine& line, const std::vector<FileChange>& changed,
                       std::uint64_t changedLines) {
    std::uint64_t files = 0;
    std::vector<std::string> rewritable, others;
    std::set<std::string> named;  // a file given twice is named once
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (changed[i] == kUnchanged)
            continue;
        ++files;
        const std::string& name = line.files[i];
        if (!named.insert(name).second)
            continue;
        // "./" keeps a name that starts with '-' from being read as an option.
        const std::string word = name == "-"                         ? name
                                 : name.size() > 1 && name[0] == '-' ? "./" + ShellQuoted(name)
                                                                     : ShellQuoted(name);
        (changed[i] == kRewritable ? rewritable : others).push_back(word);
    }
    std::string command = "vyn-convert";
    for (const auto& argument : ConversionArguments(line))
        command += " " + argument;
    const auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (const auto& word : words)
            text += " " + word;
        return text;
    };
    std::string summary = kProgram + std::to_string(files) + " of " +
                          Counted(line.files.size(), "file", "files") + " would change (" +
                          Counted(changedLines, "line", "lines") + "); to change ";
    summary += named.size() == 1 ? "it" : "them";
    if (!rewritable.empty())
        summary += ": " + command + " " + LetterWord(OptionAction::InPlace) + joined(rewritable);
    if (!others.empty()) {
        // Standard input and other files that are not regular cannot be replaced in place.
        summary += rewritable.empty() ? ": " : ", and to standard output: ";
        summary += command + joined(others);
    }
    return summary;
}

}  // namespace cli
