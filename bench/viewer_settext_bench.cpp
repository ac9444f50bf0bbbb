// How long the viewer's setText takes on texts of 10 and 100 MB: a new text (one copy and the
// line index), the same bytes again after an empty text (the program's re-show, which copies
// nothing), and new bytes of the same length (a full comparison, then a copy). One line per size
// for a person; the viewer runs on the offscreen platform unless another is set.
//
//   viewer_settext_bench
#include "textview/TextViewer.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string line = "\tmov eax, [ebx+4]\t; a comment that fills the line\r\n";
    for (std::size_t megabytes : {10u, 100u}) {
        std::string text;
        text.reserve(megabytes << 20);
        while (text.size() + line.size() <= (megabytes << 20))
            text += line;
        std::string other = text;
        other[0] = ' ';
        QElapsedTimer timer;
        TextViewer viewer;
        timer.start();
        viewer.setText(text.data(), text.size());
        const qint64 first = timer.nsecsElapsed();
        timer.restart();
        viewer.setText(nullptr, 0);
        viewer.setText(text.data(), text.size());
        viewer.scrollBy(0, 1000);
        const qint64 same = timer.nsecsElapsed();
        timer.restart();
        viewer.setText(other.data(), other.size());
        const qint64 changed = timer.nsecsElapsed();
        std::printf(
            "%3zu MB, %d lines: new %.1f ms, same again %.1f ms, same length changed %.1f ms\n",
            megabytes, viewer.lineCount(), first / 1e6, same / 1e6, changed / 1e6);
    }
    return 0;
}
