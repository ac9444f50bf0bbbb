// File drops: a window that accepts files takes drops of local files on itself or any of its
// controls (the edit boxes' viewports included) and gets a posted WM_DROPFILES whose handle lists
// the paths; anything that is not a local file is refused.
#include "platform/ShellApi.h"
#include "platform/WindowTestSupport.h"
#include "textview/TextViewer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>
#include <string>

using namespace windowtest;

namespace {

class Drops : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        window = Keep(MakeTopLevel());
        edit = MakeControl(window, "EDIT", WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                           1000, 4, 4, 200, 100);
        ShowWindow(window, SW_SHOWNORMAL);
    }

    QString MakeFile(const QString& name) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QWidget* EditViewport() const { return qobject_cast<TextViewer*>(WidgetOf(edit))->viewport(); }

    // Sends a drag enter and, when it was accepted, the drop; answers whether the drop was taken.
    static bool DropOn(QWidget* target, const QMimeData& data) {
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // The WM_DROPFILES waiting in the queue, or null.
    HDROP QueuedDrop(HWND* to) {
        MSG message{};
        if (!PeekMessageA(&message, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE)) {
            return nullptr;
        }
        *to = message.hwnd;
        return reinterpret_cast<HDROP>(message.wParam);
    }

    QTemporaryDir folder;
    HWND window = nullptr;
    HWND edit = nullptr;
};

TEST_F(Drops, LocalFilesDroppedOnAnEditBoxReachTheAcceptingWindow) {
    DragAcceptFiles(window, TRUE);
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    const QString first = MakeFile("source.asm");
    const QString second = MakeFile("other file.txt");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    ASSERT_TRUE(DropOn(EditViewport(), data));

    HWND to = nullptr;
    HDROP drop = QueuedDrop(&to);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(to, window);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    const QByteArray expected = QFile::encodeName(first);
    EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), UINT(expected.size()));
    char path[256];
    EXPECT_EQ(DragQueryFileA(drop, 0, path, sizeof path), UINT(expected.size()));
    EXPECT_EQ(QByteArray(path), expected);
    char small[6];
    EXPECT_EQ(DragQueryFileA(drop, 1, small, sizeof small), 5u);
    EXPECT_EQ(std::strlen(small), 5u) << "at most size - 1 bytes and a terminator";
    EXPECT_EQ(DragQueryFileA(drop, 2, path, sizeof path), 0u);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u) << "a released drop is empty";
}

// A file manager hands over a URI list whose paths carry the names' bytes percent-encoded. The
// drop lists exactly those bytes, valid UTF-8 or not; decoding them as text would name another
// file ("caf\xEF\xBF\xBD" in place of "caf\xE9").
TEST_F(Drops, DroppedPathsAreTheBytesOfTheEncodedNames) {
    DragAcceptFiles(window, TRUE);
    const struct {
        const char* list;
        std::string path;
    } cases[] = {
        {"file:///tmp/caf%E9.asm\r\n", "/tmp/caf\xE9.asm"},
        {"file:///tmp/caf%C3%A9%20x.asm\r\n", "/tmp/caf\xC3\xA9 x.asm"},
        {"file:///tmp/100%25%23%3F.asm\r\n", "/tmp/100%#?.asm"},
        {"file://localhost/tmp/%FF%FE\r\n", "/tmp/\xFF\xFE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), c.list);
        ASSERT_TRUE(DropOn(EditViewport(), data));
        HWND to = nullptr;
        HDROP drop = QueuedDrop(&to);
        ASSERT_NE(drop, nullptr);
        char path[256] = {};
        EXPECT_EQ(DragQueryFileA(drop, 0, path, sizeof path), UINT(c.path.size()));
        EXPECT_EQ(std::string(path), c.path);
        DragFinish(drop);
    }
    // A name cannot hold a zero byte: such a URL is refused.
    QMimeData zero;
    zero.setData(QStringLiteral("text/uri-list"), "file:///tmp/a%00b\r\n");
    EXPECT_FALSE(DropOn(EditViewport(), zero));
}

TEST_F(Drops, AnythingButLocalFilesIsRefused) {
    DragAcceptFiles(window, TRUE);
    QMimeData text;
    text.setText("some words");
    EXPECT_FALSE(DropOn(EditViewport(), text));
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/file.asm")});
    EXPECT_FALSE(DropOn(WidgetOf(window), remote));
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(MakeFile("a.txt")), QUrl("https://example.org/b")});
    EXPECT_FALSE(DropOn(EditViewport(), mixed));
    HWND to = nullptr;
    EXPECT_EQ(QueuedDrop(&to), nullptr);
}

TEST_F(Drops, OnlyAcceptingWindowsAndTheirLaterControlsTakeFiles) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(MakeFile("x.inc"))});
    EXPECT_FALSE(DropOn(EditViewport(), data)) << "not yet accepting";

    DragAcceptFiles(window, TRUE);
    HWND later = MakeControl(window, "BUTTON", BS_PUSHBUTTON, 1002, 4, 120, 64, 20);
    ASSERT_TRUE(DropOn(WidgetOf(later), data));
    HWND to = nullptr;
    HDROP drop = QueuedDrop(&to);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(to, window);
    DragFinish(drop);

    DragAcceptFiles(window, FALSE);
    EXPECT_FALSE(DropOn(EditViewport(), data));
    EXPECT_EQ(QueuedDrop(&to), nullptr);
}

TEST(DropHandles, MadeFromPathsAnswerLikeADrop) {
    const char* paths[] = {"/tmp/one", "/tmp/two words"};
    HDROP drop = CreateDropForPaths(paths, 2);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 14u);
    char buffer[16];
    EXPECT_EQ(DragQueryFileA(drop, 1, buffer, 0), 0u);
    EXPECT_EQ(DragQueryFileA(drop, 0, buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "/tmp/one");
    DragFinish(drop);
    DragFinish(drop);  // a second release is harmless
}

}  // namespace
