// File drops. A window that accepts files makes itself and every widget under it (the edit
// boxes' viewports included) take drops of local files; anything else is refused. A drop posts
// WM_DROPFILES to the accepting window with a handle that lists the paths as bytes, exactly the
// bytes of the names, whatever their encoding.
#include "platform/ShellApi.h"
#include "platform/internal/LiveHandles.h"
#include "platform/internal/WindowObject.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <string>
#include <vector>

struct sys::DropObject {
    std::vector<std::string> paths;
};

namespace sys {
namespace {

LiveHandles<DropObject> liveDrops;

DropObject* LiveDrop(HDROP drop) {
    return liveDrops.Find(drop);
}

// A file URL's path as the bytes of the name. The URL carries them percent-encoded; decoding
// them as text first (QUrl::toLocalFile) would turn a name that is not valid UTF-8 into another
// name, so the encoded form is taken apart byte by byte instead.
QByteArray PathBytesOf(const QUrl& url) {
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        path.prepend("//" + host.toLatin1());  // as Qt names a file on another host
    return path;
}

// The local paths of a drag, or none when anything in it is not a local file.
std::vector<std::string> LocalPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return {};
        const QByteArray path = PathBytesOf(url);
        if (path.isEmpty() || path.contains('\0'))
            return {};
        paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return paths;
}

// The nearest window, from the one under the drop upwards, that accepts files.
HWND AcceptingWindow(QWidget* widget) {
    for (HWND window = WindowOf(widget); window != nullptr; window = GetParent(window)) {
        WindowObject* object = Lookup(window);
        if (object != nullptr && object->acceptsFiles)
            return window;
    }
    return nullptr;
}

class DropWatcher : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                if (AcceptingWindow(qobject_cast<QWidget*>(watched)) != nullptr &&
                    !LocalPaths(drag->mimeData()).empty()) {
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                return true;  // a text field must not take the drag as text
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                HWND target = AcceptingWindow(qobject_cast<QWidget*>(watched));
                std::vector<std::string> paths = LocalPaths(drop->mimeData());
                if (target == nullptr || paths.empty()) {
                    drop->ignore();
                    return true;
                }
                auto* files = new DropObject{std::move(paths)};
                liveDrops.Add(files);
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0);
                return true;
            }
            default:
                return false;
        }
    }
};

DropWatcher& Watcher() {
    static DropWatcher* watcher = new DropWatcher;
    return *watcher;
}

void SetAccepting(QWidget* widget, bool accept) {
    QList<QWidget*> widgets = widget->findChildren<QWidget*>();
    widgets.prepend(widget);
    for (QWidget* w : widgets) {
        if (w->isWindow() && w != widget)
            continue;  // popups of controls take no files
        w->setAcceptDrops(accept);
        if (accept) {
            w->removeEventFilter(&Watcher());
            w->installEventFilter(&Watcher());
        } else {
            w->removeEventFilter(&Watcher());
        }
    }
}

}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return;
    object->acceptsFiles = accept != FALSE;
    if (accept) {
        object->exStyle |= WS_EX_ACCEPTFILES;
    } else {
        object->exStyle &= ~WS_EX_ACCEPTFILES;
    }
    if (object->widget)
        SetAccepting(object->widget.data(), accept != FALSE);
}

void ApplyDropAcceptance(HWND window, QWidget* widget) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return;
    if (object->exStyle & WS_EX_ACCEPTFILES)
        object->acceptsFiles = true;
    for (HWND up = window; up != nullptr; up = GetParent(up)) {
        WindowObject* above = Lookup(up);
        if (above != nullptr && above->acceptsFiles) {
            SetAccepting(widget, true);
            return;
        }
    }
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT bufferSize) {
    DropObject* files = LiveDrop(drop);
    if (files == nullptr)
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(files->paths.size());
    if (index >= files->paths.size())
        return 0;
    const std::string& path = files->paths[index];
    if (buffer == nullptr)
        return static_cast<UINT>(path.size());
    return static_cast<UINT>(CopyTextOut(path, buffer, bufferSize));
}

void DragFinish(HDROP drop) {
    DropObject* files = LiveDrop(drop);
    if (files == nullptr)
        return;
    liveDrops.Remove(files);
    delete files;
}

HDROP CreateDropForPaths(const char* const* paths, int count) {
    auto* files = new DropObject;
    for (int i = 0; i < count && paths != nullptr; ++i) {
        if (paths[i] != nullptr)
            files->paths.emplace_back(paths[i]);
    }
    liveDrops.Add(files);
    return files;
}

}  // namespace sys
