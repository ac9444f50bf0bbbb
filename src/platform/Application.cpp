// The program's module and the Qt application behind it: the first call that needs Qt starts it
// (program name only), or, with no display to show a window on, says so on standard error and
// ends the process with 0. Also the module's resources (icons) and ExitProcess. Windows, messages
// and drawing live in their own files.
#include "platform/internal/WindowObject.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sys::ModuleObject {};
struct sys::IconObject {
    QIcon icon;
};

namespace sys {
namespace {

ModuleObject theModule;
const ModuleResources* theResources = nullptr;
std::map<int, std::unique_ptr<IconObject>> loadedIcons;

// Faces that the program names but fontconfig does not alias: their metric-compatible stand-ins.
void AddFaceSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"),
                              QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

[[noreturn]] void NoDisplay(const std::string& reason) {
    std::fprintf(stderr, "vyn: no display to show the window on (%s)\n", reason.c_str());
    std::fflush(nullptr);
    std::_Exit(0);
}

// What Qt said while it started: held back, because a failed start must end in one line.
struct StartupMessage {
    QtMsgType type;
    const char* file;  // the context's strings are Qt's static ones
    int line;
    const char* function;
    const char* category;
    QString text;
};
std::vector<StartupMessage> heldMessages;
std::string connectFailure;

// While Qt starts: its complaint that it cannot reach the display, and the fatal message that
// follows it, become the one line above instead of an abort.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string text = message.trimmed().toLocal8Bit().toStdString();
    if (text.find("could not connect to display") != std::string::npos)
        connectFailure = text;
    if (type == QtFatalMsg) {
        std::string reason = connectFailure;
        for (auto it = heldMessages.rbegin(); reason.empty() && it != heldMessages.rend(); ++it) {
            reason = it->text.trimmed().toLocal8Bit().toStdString();
        }
        NoDisplay(reason.empty() ? "Qt could not start its display connection" : reason);
    }
    heldMessages.push_back(
        {type, context.file, context.line, context.function, context.category, message});
}

bool EnvironmentNamesDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

void SetUpOnce() {
    static bool done = false;
    if (done)
        return;
    done = true;
    AddFaceSubstitutes();
    // Windows leave only through DestroyWindow; Qt must never end anything on its own.
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace

void EnsureApplication() {
    if (QApplication::instance() == nullptr) {
        if (!EnvironmentNamesDisplay())
            NoDisplay("DISPLAY is not set");
        static int argc = 1;
        static char name[] = "vyn";
        static char* argv[] = {name, nullptr};
        const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
        new QApplication(argc, argv);  // lives until the process ends
        qInstallMessageHandler(previous);
        if (!connectFailure.empty())
            NoDisplay(connectFailure);
        // Started after all: what Qt said meanwhile is said now.
        for (const StartupMessage& held : heldMessages) {
            const QMessageLogContext context(held.file, held.line, held.function, held.category);
            qt_message_output(held.type, context, held.text);
        }
        heldMessages.clear();
    }
    SetUpOnce();
}

HMODULE GetModuleHandleA(const char* moduleName) {
    if (moduleName != nullptr)
        return nullptr;  // no other modules are loaded
    EnsureApplication();
    return &theModule;
}

void ExitProcess(UINT exitCode) {
    std::fflush(nullptr);
    std::_Exit(static_cast<int>(exitCode));
}

void AttachModuleResources(const ModuleResources* resources) {
    theResources = resources;
    loadedIcons.clear();
}

HICON LoadIconA(HINSTANCE instance, const char* name) {
    if (instance != &theModule || name == nullptr || !IS_INTRESOURCE(name))
        return nullptr;
    if (theResources == nullptr)
        return nullptr;
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    auto found = loadedIcons.find(id);
    if (found != loadedIcons.end())
        return found->second.get();
    for (int i = 0; i < theResources->iconCount; ++i) {
        const IconResource& resource = theResources->icons[i];
        if (resource.id != id || resource.xpm == nullptr)
            continue;
        EnsureApplication();
        QPixmap image(resource.xpm);
        if (image.isNull())
            return nullptr;
        auto icon = std::make_unique<IconObject>();
        icon->icon = QIcon(image);
        HICON handle = icon.get();
        loadedIcons[id] = std::move(icon);
        return handle;
    }
    return nullptr;
}

// For the window code: the Qt icon behind an icon handle.
const QIcon* IconOf(HICON icon) {
    for (const auto& [id, loaded] : loadedIcons) {
        if (loaded.get() == icon)
            return &loaded->icon;
    }
    return nullptr;
}

}  // namespace sys
