// The open and save dialogs on Qt's own file dialog (never the desktop's): modal to the owner,
// with the record's title, its filter turned into Qt's form, and the record's name as the initial
// folder and name. No overwrite question (the program asks its own) and no default extension.
// A chosen path that does not fit the record's buffer counts as a failed dialog, which
// CommDlgExtendedError tells from a cancel. Names go in and come out as the bytes they are on disk.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/ShellApi.h"
#include "platform/internal/WindowRegistry.h"

namespace sys {

namespace {

// "Description\0pat1;pat2\0...\0\0" becomes "Description (pat1 pat2)"; "*.*" means every file.
QStringList QtFiltersOf(const char* filter) {
    QStringList filters;
    if (filter == nullptr)
        return filters;
    while (*filter != '\0') {
        const char* description = filter;
        const char* patterns = description + std::strlen(description) + 1;
        if (*patterns == '\0')
            break;
        QStringList globs = QString::fromLocal8Bit(patterns).split(';', Qt::SkipEmptyParts);
        for (QString& glob : globs) {
            glob = glob.trimmed();
            if (glob == QLatin1String("*.*"))
                glob = QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(description),
                                                 globs.join(' '));
        filter = patterns + std::strlen(patterns) + 1;
    }
    return filters;
}

DWORD lastDialogError = 0;

// A name whose bytes are not valid UTF-8 reaches Qt with U+FFFD in place of each bad sequence, and
// encoding that text again gives other bytes, so such a name cannot come back from the dialog by
// encoding alone.
constexpr QChar kReplacement(0xFFFD);

QByteArray FullPathOf(const QByteArray& name) {
    if (name.startsWith('/'))
        return name;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr)
        return name;
    return QByteArray(folder) + '/' + name;
}

// The entries of `folder` that show as `shown`: how many there are, and the last one's bytes.
int EntriesShownAs(const QByteArray& folder, const QString& shown, QByteArray& found) {
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(
        ::opendir(folder.isEmpty() ? "/" : folder.constData()), ::closedir);
    int matches = 0;
    if (!entries)
        return matches;
    while (const dirent* entry = ::readdir(entries.get())) {
        if (QFile::decodeName(entry->d_name) == shown) {
            found = entry->d_name;
            ++matches;
        }
    }
    return matches;
}

// The bytes of the path the dialog returned. The proposal, accepted as it was, keeps its own
// bytes; otherwise every part that shows a replacement character and does not exist as encoded
// is the one entry of its folder that shows so (a last part that matches none is a new name, as
// typed). Empty when a part matches several entries, or a folder none.
QByteArray BytesOfChosen(const QString& chosen, const QByteArray& proposed) {
    if (!proposed.isEmpty()) {
        const QByteArray full = FullPathOf(proposed);
        if (QDir::cleanPath(QFile::decodeName(full)) == chosen)
            return full;
    }
    if (!chosen.contains(kReplacement))
        return QFile::encodeName(chosen);
    QByteArray path;
    const QStringList parts = chosen.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QByteArray part = QFile::encodeName(parts[i]);
        struct stat status;
        if (parts[i].contains(kReplacement) &&
            ::lstat((path + '/' + part).constData(), &status) != 0) {
            QByteArray entry;
            const int matches = EntriesShownAs(path, parts[i], entry);
            const bool lastPart = i + 1 == parts.size();
            if (matches > 1 || (matches == 0 && !lastPart))
                return {};
            if (matches == 1)
                part = entry;
        }
        path += i == 0 ? part : '/' + part;
    }
    return path;
}

// Where the name starts and where its extension starts (at the terminator when it has none).
void NoteNameOffsets(OPENFILENAMEA& dialog, const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype name = slash + 1;
    const qsizetype dot = path.lastIndexOf('.');
    dialog.nFileOffset = static_cast<WORD>(name);
    dialog.nFileExtension = static_cast<WORD>(dot > name ? dot + 1 : path.size());
}

BOOL RunFileDialog(OPENFILENAMEA* dialog, QFileDialog::AcceptMode mode) {
    lastDialogError = 0;
    if (dialog == nullptr || dialog->lpstrFile == nullptr || dialog->nMaxFile == 0) {
        lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    QFileDialog fileDialog(WidgetOf(dialog->hwndOwner),
                           QString::fromLocal8Bit(dialog->lpstrTitle ? dialog->lpstrTitle : ""));
    fileDialog.setOption(QFileDialog::DontUseNativeDialog);
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite);
    fileDialog.setAcceptMode(mode);
    // A typed name of a file that does not exist is accepted; the program finds out on opening.
    fileDialog.setFileMode(QFileDialog::AnyFile);
    fileDialog.setWindowModality(dialog->hwndOwner != nullptr ? Qt::WindowModal
                                                              : Qt::ApplicationModal);

    const QStringList filters = QtFiltersOf(dialog->lpstrFilter);
    if (!filters.isEmpty()) {
        fileDialog.setNameFilters(filters);
        const DWORD index = dialog->nFilterIndex == 0 ? 1 : dialog->nFilterIndex;
        if (index <= static_cast<DWORD>(filters.size()))
            fileDialog.selectNameFilter(filters[index - 1]);
    }

    const QByteArray proposed(dialog->lpstrFile, qstrnlen(dialog->lpstrFile, dialog->nMaxFile));
    if (!proposed.isEmpty()) {
        const QFileInfo proposal(QFile::decodeName(proposed));
        if (proposed.contains('/'))
            fileDialog.setDirectory(proposal.absolutePath());
        fileDialog.selectFile(proposal.fileName());
    }

    if (fileDialog.exec() != QDialog::Accepted)
        return FALSE;
    const QStringList chosen = fileDialog.selectedFiles();
    if (chosen.isEmpty())
        return FALSE;
    const QByteArray path = BytesOfChosen(chosen.first(), proposed);
    if (path.isEmpty()) {
        lastDialogError = FNERR_INVALIDFILENAME;
        return FALSE;
    }
    if (static_cast<std::size_t>(path.size()) + 1 > dialog->nMaxFile) {
        lastDialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(dialog->lpstrFile, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    NoteNameOffsets(*dialog, path);
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) {
    return RunFileDialog(dialog, QFileDialog::AcceptOpen);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) {
    return RunFileDialog(dialog, QFileDialog::AcceptSave);
}

DWORD CommDlgExtendedError() {
    return lastDialogError;
}

}  // namespace sys
