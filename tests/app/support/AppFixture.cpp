// The fixture of the working program's tests: a started toolkit, the main window with
// MainWindowProc on a fresh state record, a temporary folder, and clean seams, queue and toolkit
// after each test.
#include "app/support/AppFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/DescribeMainWindow.h"
#include "app/LoadSourceFile.h"
#include "app/MainWindowProc.h"
#include "app/ProgramIcon.h"
#include "engine/ConvertText.h"
#include "platform/FileApi.h"
#include "platform/OurCalls.h"
#include "platform/TestSeams.h"
#include "posix/FileSystemCalls.h"
#include "posix/SafeReplace.h"
#include "textview/TextViewer.h"
#include "toolkit/Toolkit.h"

using engine::ConversionOptions;
using engine::ConvertText;

namespace fs = std::filesystem;

// The folder, a fresh state record and a reset global app record come first, so each test starts
// alone; the instance handle must be in the record before InitToolkit receives it. The main window
// is not built here but by CreateMainWindow, which a test's own SetUp calls afterwards.
void AppFixture::SetUp() {
    char pattern[] = "/tmp/vyn-app-XXXXXX";
    // mkdtemp rewrites the six X's inside the array itself, which is why pattern is a writable
    // array; on success folder_ takes the name it made.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    state_ = std::make_unique<ConverterState>();
    sys::AttachModuleResources(&ProgramResources());
    TheAppRecord() = AppRecord{};
    TheAppRecord().instance = sys::GetModuleHandleA(nullptr);
    ASSERT_TRUE(InitToolkit(TheAppRecord().instance, 96, "Vyn", 3));
}

// WM_CLOSE goes first so the window procedure runs its own close handling, and DestroyWindow only
// follows if the window survived that. The queue is drained after the toolkit closes, so no posted
// message reaches the next test's window; the folder goes last.
void AppFixture::TearDown() {
    if (window_ != nullptr && sys::IsWindow(window_))
        sys::SendMessageA(window_, sys::WM_CLOSE, 0, 0);
    if (window_ != nullptr && sys::IsWindow(window_))
        sys::DestroyWindow(window_);
    CloseToolkit();
    sys::MSG message{};
    // The body is empty: each PM_REMOVE call takes one message off, until the queue is empty.
    while (sys::PeekMessageA(&message, nullptr, 0, 0, sys::PM_REMOVE)) {
    }
    // Whatever a test left held goes back, so a failing test leaks nothing into the next.
    state_->session.Close();
    safe::SetFileSystemCalls(safe::SystemFileCalls());
    sys::SetFileCallsForTests(sys::SystemFileCalls());
    // SIZE_MAX lifts any heap cap a test set.
    sys::SetHeapLimitForTests(SIZE_MAX);
    fs::remove_all(folder_);
}

// The window is described on state_ itself, so the window procedure and State() work on one
// record. Making it the active window and processing events lets it settle before a test sends
// input.
void AppFixture::CreateMainWindow() {
    ObjectRecord* record = NewObjectRecord();
    DescribeMainWindow(record, state_.get());
    window_ = CreateObjectWindow(record, nullptr, 0, 0);
    ASSERT_NE(window_, nullptr);
    QWidget* top = sys::WidgetOf(window_);
    ASSERT_NE(top, nullptr);
    QApplication::setActiveWindow(top);
    QCoreApplication::processEvents();
}

QWidget* AppFixture::Widget(int id) const {
    return sys::WidgetOf(sys::GetDlgItem(window_, id));
}

TextViewer* AppFixture::Viewer(int id) const {
    return qobject_cast<TextViewer*>(Widget(id));
}

// A missing control gives "<no viewer>" rather than an empty string, so a check such as
// ExpectFailedLoad's comparison with "" fails instead of passing.
std::string AppFixture::Text(int id) const {
    TextViewer* viewer = Viewer(id);
    return viewer != nullptr ? std::string(viewer->text()) : std::string("<no viewer>");
}

int AppFixture::FirstVisibleLine(int id) const {
    return static_cast<int>(
        sys::SendDlgItemMessageA(window_, id, sys::EM_GETFIRSTVISIBLELINE, 0, 0));
}

bool AppFixture::Enabled(int id) const {
    return sys::IsWindowEnabled(sys::GetDlgItem(window_, id)) != 0;
}

bool AppFixture::Checked(int id) const {
    return sys::SendDlgItemMessageA(window_, id, sys::BM_GETCHECK, 0, 0) == sys::BST_CHECKED;
}

void AppFixture::ChooseFromList(int comboId, int index) {
    auto* combo = qobject_cast<QComboBox*>(Widget(comboId));
    ASSERT_NE(combo, nullptr);
    // The item is picked through the opened popup and Return, the way a person picks it, not set
    // directly on the combo box.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    list->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();
}

void AppFixture::Click(int id) {
    QWidget* button = Widget(id);
    ASSERT_NE(button, nullptr);
    // The point is relative to the button, 6 pixels from its left edge and halfway down.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

void AppFixture::DropOn(QWidget* target, const std::vector<std::string>& paths) {
    // The list a file manager hands over: one URL a line, the name's bytes percent-encoded,
    // whatever their encoding.
    QByteArray list;
    for (const std::string& path : paths)
        list += "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), list);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

int AppFixture::DispatchPosted() {
    int count = 0;
    sys::MSG message{};
    // Peeking without removing lets a WM_QUIT at the head of the queue stop the loop and stay
    // there; only then is the same message removed and dispatched.
    while (sys::PeekMessageA(&message, nullptr, 0, 0, sys::PM_NOREMOVE) &&
           message.message != sys::WM_QUIT) {
        sys::PeekMessageA(&message, nullptr, 0, 0, sys::PM_REMOVE);
        sys::DispatchMessageA(&message);
        ++count;
    }
    return count;
}

std::string AppFixture::MakeFile(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the path is returned; binary mode keeps "\r\n" and zero bytes as given.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
}

std::string AppFixture::Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry is counted, the program's own files included, so 2 after one MakeFile means exactly
// one new file and nothing left behind.
int AppFixture::EntryCount() const {
    return static_cast<int>(std::distance(fs::directory_iterator(folder_), {}));
}

// The path goes where the open dialog would put it, and LoadSourceFile reads it from there.
void AppFixture::Load(const std::string& path) {
    sys::lstrcpyA(State().openFileName, path.c_str());
    LoadSourceFile(window_, State());
}

// The session's current options are used, so the expected text follows any option a test has
// changed.
std::string AppFixture::Converted(const std::string& text) const {
    const ConversionOptions& o = state_->session.Options();
    return Converted(text, o.direction, o.tabWidth, o.stripExcessSpacing, o.truncateTrailingSpaces);
}

std::string AppFixture::Converted(const std::string& text, std::uint8_t direction,
                                  std::uint8_t width, bool strip, bool truncate) const {
    ConversionOptions options;
    options.direction = direction;
    options.tabWidth = width;
    options.stripExcessSpacing = strip ? 1 : 0;
    options.truncateTrailingSpaces = truncate ? 1 : 0;
    // Building from c_str stops at the first zero byte: "\tab\0cd" becomes "\tab".
    const std::string source = text.c_str();  // up to the first zero byte, as the program reads it
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.c_str());
    // The buffer is ConvertedSizeBound plus 16 spare bytes, zero-filled; only the length
    // ConvertText returns is kept.
    std::vector<unsigned char> output(ConvertedSizeBound(options, bytes, source.size()) + 16, 0);
    std::uint8_t column = 0;
    const std::size_t length = ConvertText(options, bytes, output.data(), column);
    return std::string(reinterpret_cast<const char*>(output.data()), length);
}

void AppFixture::ExpectFailedLoad(const std::string& name) {
    EXPECT_EQ(State().session.SourceText(), nullptr);
    EXPECT_EQ(State().session.SourceSize(), 0u);
    EXPECT_EQ(State().session.OutputText(), nullptr);
    EXPECT_EQ(Text(kSourceBoxId), "");
    EXPECT_EQ(Text(kOutputBoxId), "");
    EXPECT_STREQ(State().saveFileName, name.c_str());
    EXPECT_STREQ(State().openFileName, name.c_str());
}
