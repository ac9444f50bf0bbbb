// The open and save dialogs on Qt's own file dialog (never the desktop's): modal to the owner,
// with the record's title, its filter turned into Qt's form, and the record's name as the initial
// folder and name. No overwrite question (the program asks its own) and no default extension.
// A chosen path that does not fit the record's buffer counts as a failed dialog.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <cstring>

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

// Where the name starts and where its extension starts (at the terminator when it has none).
void NoteNameOffsets(OPENFILENAMEA& dialog, const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype name = slash + 1;
    const qsizetype dot = path.lastIndexOf('.');
    dialog.nFileOffset = static_cast<WORD>(name);
    dialog.nFileExtension = static_cast<WORD>(dot > name ? dot + 1 : path.size());
}

BOOL RunFileDialog(OPENFILENAMEA* dialog, QFileDialog::AcceptMode mode) {
    if (dialog == nullptr || dialog->lpstrFile == nullptr || dialog->nMaxFile == 0)
        return FALSE;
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
    const QByteArray path = QFile::encodeName(chosen.first());
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) + 1 > dialog->nMaxFile)
        return FALSE;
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

}  // namespace sys
