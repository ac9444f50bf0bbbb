// The baseline a Qt developer reaches for first: a read-only QPlainTextEdit given the whole file
// with setPlainText (decoded as UTF-8, as Qt does by default), painted once, with the time and the
// process's peak memory. It runs in a process of its own so that its peak is its own; setting it
// beside the window's figures is left to scripts/bench-all.sh.
//
//   viewer_baseline FILE
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QString>

#include <sys/resource.h>
#include <chrono>
#include <cstdio>

namespace {

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_baseline FILE\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // The size of one of the window's two boxes.
    QPlainTextEdit viewer;
    viewer.setReadOnly(true);
    viewer.setLineWrapMode(QPlainTextEdit::NoWrap);
    viewer.setFont(QFont(QStringLiteral("Liberation Mono"), 10));
    viewer.resize(350, 440);
    viewer.show();
    QCoreApplication::processEvents();
    viewer.grab();
    const double before = PeakMegabytes();

    const double start = Seconds();
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "viewer_baseline: cannot open %s\n", argv[1]);
        return 1;
    }
    viewer.setPlainText(QString::fromUtf8(file.readAll()));
    QCoreApplication::processEvents();
    viewer.grab();
    const double took = Seconds() - start;

    std::printf("# %lld characters in %d blocks\n",
                static_cast<long long>(viewer.document()->characterCount()),
                viewer.document()->blockCount());
    std::printf("baseline_open_wall_s %.6f\n", took);
    std::printf("baseline_window_only_peak_mb %.6f\n", before);
    std::printf("baseline_open_peak_mb %.6f\n", PeakMegabytes());
    return 0;
}
