// The "EDIT" class: a multi-line, read-only edit box over the text viewer. Setting its text
// notifies nothing; the viewer's scrolling by the person becomes EN_VSCROLL and EN_HSCROLL to the
// parent, and focus changes (WM_SETFOCUS, WM_KILLFOCUS through the procedure) EN_SETFOCUS and
// EN_KILLFOCUS. WS_VSCROLL and WS_HSCROLL show their scroll bars always.
#include "platform/FileApi.h"
#include "platform/OurCalls.h"
#include "platform/internal/WindowObject.h"
#include "textview/TextViewer.h"

#include <algorithm>
#include <cstring>

namespace sys {
namespace {

TextViewer* ViewerOf(const WindowObject& object) {
    return qobject_cast<TextViewer*>(object.widget.data());
}

// The selection as byte offsets, taken from where the selected bytes lie in the text.
void SelectionOf(const TextViewer& viewer, std::size_t* start, std::size_t* end) {
    const std::string_view text = viewer.text();
    const std::string_view selected = viewer.selectedText();
    *start = 0;
    *end = 0;
    if (selected.empty() || text.empty())
        return;
    const char* first = text.data();
    if (selected.data() < first || selected.data() + selected.size() > first + text.size())
        return;
    *start = static_cast<std::size_t>(selected.data() - first);
    *end = *start + selected.size();
}

// A text given by pointer is copied: the box holds no share of a buffer it was not lent
// (SetDlgItemSharedText lends one). Emptying the box lets go of any share it held.
void SetText(TextViewer& viewer, const char* text) {
    if (text == nullptr) {
        viewer.setText("", 0);
        viewer.letGoOfSharedText();
    } else {
        viewer.setText(text, std::strlen(text));
    }
}

}  // namespace

QWidget* MakeEditWidget(HWND window, QWidget* parent) {
    auto* viewer = new TextViewer(parent);
    const DWORD style = window->style;
    viewer->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    viewer->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
    viewer->setFrameShape((style & WS_BORDER) || (window->exStyle & WS_EX_CLIENTEDGE)
                              ? QFrame::StyledPanel
                              : QFrame::NoFrame);
    viewer->setFocusPolicy(Qt::StrongFocus);
    viewer->setEventHandler([window, viewer](TextViewer::Event event) {
        if (!Owns(window, viewer))
            return;
        switch (event) {
            case TextViewer::Event::ScrolledVertically:
                NotifyParent(window, EN_VSCROLL);
                break;
            case TextViewer::Event::ScrolledHorizontally:
                NotifyParent(window, EN_HSCROLL);
                break;
            default:
                break;  // focus changes come through WM_SETFOCUS and WM_KILLFOCUS
        }
    });
    return viewer;
}

BOOL SetDlgItemSharedText(HWND parent, int id, SharedText text) {
    WindowObject* object = Lookup(GetDlgItem(parent, id));
    TextViewer* viewer = object != nullptr ? ViewerOf(*object) : nullptr;
    if (viewer == nullptr)
        return FALSE;
    if (text.bytes == nullptr) {
        SetText(*viewer, nullptr);
        return TRUE;
    }
    // A text the box cannot index (no zero byte within its room, or no memory) shows as empty.
    if (text.length < text.room)
        viewer->setSharedText(std::move(text.bytes), text.length);
    else
        viewer->setSharedTextToZero(std::move(text.bytes), text.room);
    return TRUE;
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    TextViewer* viewer = ViewerOf(*object);
    if (viewer == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_NCCREATE: {
            const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
            SetText(*viewer, object->text.c_str());
            object->text.clear();  // the viewer holds the text
            return result;
        }
        case WM_SETTEXT:
            SetText(*viewer, reinterpret_cast<const char*>(lParam));
            return TRUE;
        case WM_GETTEXT:
            return CopyTextOut(viewer->text(), reinterpret_cast<char*>(lParam), wParam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(viewer->text().size());
        case EM_GETFIRSTVISIBLELINE:
            return viewer->firstVisibleLine();
        case EM_GETLINECOUNT:
            return viewer->lineCount();
        case EM_LINESCROLL:
            viewer->scrollBy(static_cast<int>(static_cast<LPARAM>(wParam)),
                             static_cast<int>(lParam));
            return TRUE;
        case EM_SETSEL: {
            const std::size_t size = viewer->text().size();
            const LPARAM from = static_cast<LPARAM>(wParam);
            if (from == -1) {  // no selection; the caret stays where the selection ended
                std::size_t start = 0;
                std::size_t end = 0;
                SelectionOf(*viewer, &start, &end);
                viewer->select(end, end);
                return 0;
            }
            const std::size_t anchor = std::min<std::size_t>(std::max<LPARAM>(from, 0), size);
            const std::size_t caret =
                lParam < 0 ? size : std::min<std::size_t>(static_cast<std::size_t>(lParam), size);
            viewer->select(anchor, caret);
            return 0;
        }
        case EM_GETSEL: {
            std::size_t start = 0;
            std::size_t end = 0;
            SelectionOf(*viewer, &start, &end);
            if (wParam != 0)
                *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam != 0)
                *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            return static_cast<LRESULT>(MAKEWPARAM(WORD(std::min<std::size_t>(start, 0xFFFF)),
                                                   WORD(std::min<std::size_t>(end, 0xFFFF))));
        }
        case WM_SETFOCUS:
            NotifyParent(window, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(window, EN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace sys
