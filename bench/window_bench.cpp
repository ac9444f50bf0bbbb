// The window on huge files: the real main window (the toolkit, the window's description and its
// procedure, on whatever Qt platform is set, offscreen in the bench script) driven as a person
// drives it, with the wall-clock and processor time of each step. One measurement per process,
// so that the peak memory of a process is that of its measurement alone.
//
//   window_bench open FILE            load FILE as the open dialog does, convert, show, paint once
//   window_bench options FILE         load FILE, then each option change by real input, painted
//   window_bench scroll SMALL BIG     wheel steps on the left box with SMALL loaded, then BIG,
//                                     alternately, and the median cost of a step for each
//
// Prints "name value" lines for the bench script, and "# " lines for a person. Preparing the
// files and judging the figures against targets is left to scripts/bench-all.sh.
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/ConverterState.h"
#include "app/DescribeMainWindow.h"
#include "app/LoadSourceFile.h"
#include "app/MainWindowProc.h"
#include "app/ProgramIcon.h"
#include "app/RefreshConversion.h"
#include "platform/FileApi.h"
#include "platform/OurCalls.h"
#include "textview/TextViewer.h"
#include "toolkit/Toolkit.h"

using engine::ConversionOptions;

namespace {

constexpr int kDesignDpi = 96;
constexpr int kPlainTopLevel = 3;

struct Clock {
    double wall = 0;
    double cpu = 0;
};

Clock Now() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const auto wall = std::chrono::steady_clock::now().time_since_epoch();
    return {std::chrono::duration<double>(wall).count(),
            static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9};
}

Clock Since(const Clock& start) {
    const Clock now = Now();
    return {now.wall - start.wall, now.cpu - start.cpu};
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The main window as start-up makes it, with the bench's own state record.
struct MainWindow {
    ConverterState state;
    sys::HWND window = nullptr;

    bool create() {
        sys::AttachModuleResources(&ProgramResources());
        AppRecord& app = TheAppRecord();
        app.instance = sys::GetModuleHandleA(nullptr);
        if (!InitToolkit(app.instance, kDesignDpi, "Vyn", kPlainTopLevel))
            return false;
        ObjectRecord* record = NewObjectRecord();
        DescribeMainWindow(record, &state);
        window = CreateObjectWindow(record, nullptr, 0, 0);
        if (window == nullptr)
            return false;
        QApplication::setActiveWindow(top());
        QCoreApplication::processEvents();
        top()->grab();  // the first paint, so that fonts and caches are not counted below
        return true;
    }

    QWidget* top() const { return sys::WidgetOf(window); }
    QWidget* control(int id) const { return sys::WidgetOf(sys::GetDlgItem(window, id)); }
    TextViewer* viewer(int id) const { return qobject_cast<TextViewer*>(control(id)); }

    // As the open dialog leaves it: the path in openFileName, then the load.
    void load(const char* path) {
        std::snprintf(state.openFileName, sizeof state.openFileName, "%s", path);
        LoadSourceFile(window, state);
    }

    // Everything pending drawn once, the way the screen would get it.
    void paint() {
        QCoreApplication::processEvents();
        top()->grab();
    }

    // What the right box shows must be the whole output, or the figures mean nothing.
    bool showsOutput() const {
        const std::string_view shown = viewer(kOutputBoxId)->text();
        if (state.session.OutputText() == nullptr)
            return shown.empty();
        const auto* output = reinterpret_cast<const char*>(state.session.OutputText());
        return shown.size() == std::strlen(output) &&
               std::memcmp(shown.data(), output, shown.size()) == 0;
    }

    ~MainWindow() {
        if (window != nullptr && sys::IsWindow(window))
            sys::SendMessageA(window, sys::WM_CLOSE, 0, 0);
        CloseToolkit();
    }
};

void Print(const char* name, double value) {
    std::printf("%s %.6f\n", name, value);
}

int Open(const char* path) {
    MainWindow main;
    if (!main.create())
        return 2;
    const double before = PeakMegabytes();
    const Clock start = Now();
    main.load(path);
    main.paint();
    const Clock took = Since(start);
    const double peak = PeakMegabytes();
    if (main.state.session.SourceText() == nullptr || !main.showsOutput()) {
        std::fprintf(stderr, "window_bench: %s did not load and show whole\n", path);
        return 1;
    }
    std::printf("# opened %u bytes; %zu bytes shown on the right\n",
                main.state.session.SourceSize() - 1, main.viewer(kOutputBoxId)->text().size());
    Print("open_wall_s", took.wall);
    Print("open_cpu_s", took.cpu);
    Print("window_only_peak_mb", before);
    Print("open_peak_mb", peak);
    return 0;
}

// One option change by real input on a real control: a key on a closed combo box steps its
// choice, a click toggles a check box. Each is painted before the clock stops.
struct Change {
    const char* name;
    int id;
    Qt::Key key;  // Qt::Key_unknown: a click
};

int Options(const char* path) {
    MainWindow main;
    if (!main.create())
        return 2;
    main.load(path);
    main.paint();
    const Change changes[] = {
        {"strip", kStripBoxId, Qt::Key_unknown},
        {"width", kWidthBoxId, Qt::Key_Up},
        {"direction", kDirectionBoxId, Qt::Key_Down},
        {"truncate", kTruncateBoxId, Qt::Key_unknown},
        {"direction_back", kDirectionBoxId, Qt::Key_Up},
        {"width_back", kWidthBoxId, Qt::Key_Down},
    };
    double worst = 0;
    for (const Change& change : changes) {
        QWidget* control = main.control(change.id);
        const unsigned char* before = main.state.session.OutputText();
        const ConversionOptions options = main.state.session.Options();
        const Clock start = Now();
        if (change.key == Qt::Key_unknown) {
            QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, control->height() / 2));
        } else {
            QTest::keyClick(control, change.key);
        }
        main.paint();
        const Clock took = Since(start);
        const bool changed =
            std::memcmp(&options, &main.state.session.Options(), sizeof options) != 0;
        if (!changed || (before != nullptr && main.state.session.OutputText() == nullptr) ||
            !main.showsOutput()) {
            std::fprintf(stderr, "window_bench: the %s change did not reconvert\n", change.name);
            return 1;
        }
        std::printf("# %s: direction %d, width %d, strip %d, truncate %d, %zu bytes shown\n",
                    change.name, main.state.session.Options().direction,
                    main.state.session.Options().tabWidth,
                    main.state.session.Options().stripExcessSpacing,
                    main.state.session.Options().truncateTrailingSpaces,
                    main.viewer(kOutputBoxId)->text().size());
        Print((std::string("option_") + change.name + "_wall_s").c_str(), took.wall);
        Print((std::string("option_") + change.name + "_cpu_s").c_str(), took.cpu);
        worst = std::max(worst, took.wall);
    }
    Print("option_worst_wall_s", worst);
    Print("options_peak_mb", PeakMegabytes());
    return 0;
}

// One wheel notch down on the left box: it scrolls, notifies EN_VSCROLL, and the right box is
// shown again from the left box's first line; both boxes painted.
double WheelStep(MainWindow& main, int notch) {
    TextViewer* left = main.viewer(kSourceBoxId);
    QWidget* port = left->viewport();
    const QPointF at(20, 20);
    QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const Clock start = Now();
    QApplication::sendEvent(port, &wheel);
    QCoreApplication::processEvents();
    left->viewport()->repaint();
    main.viewer(kOutputBoxId)->viewport()->repaint();
    return Since(start).wall;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Steps down and back up, so that every step moves the view. Before each step the right box gets
// a selection and a sideways scroll of its own (untimed); false when a step did not bring it back
// in line with the left box, at the left edge, with no selection and the caret at the start.
bool ScrollRound(MainWindow& main, int steps, std::vector<double>& times) {
    TextViewer* right = main.viewer(kOutputBoxId);
    for (int i = 0; i < 2 * steps; ++i) {
        right->select(3, 9);
        right->scrollBy(4, 0);
        const int before = main.viewer(kSourceBoxId)->firstVisibleLine();
        times.push_back(WheelStep(main, i < steps ? -120 : 120));
        const int after = main.viewer(kSourceBoxId)->firstVisibleLine();
        if (after == before || right->firstVisibleLine() != after ||
            right->firstVisibleColumn() != 0 || right->anchorOffset() != 0 ||
            right->caretOffset() != 0)
            return false;
    }
    return true;
}

int Scroll(const char* smallPath, const char* bigPath) {
    MainWindow main;
    if (!main.create())
        return 2;
    constexpr int kRounds = 3;
    constexpr int kSteps = 40;
    std::vector<double> small, big;
    for (int round = 0; round < kRounds; ++round) {
        for (const char* path : {smallPath, bigPath}) {
            main.load(path);
            main.paint();
            if (!main.showsOutput()) {
                std::fprintf(stderr, "window_bench: %s not shown whole\n", path);
                return 1;
            }
            std::vector<double>& times = path == smallPath ? small : big;
            if (!ScrollRound(main, kSteps, times)) {
                std::fprintf(stderr, "window_bench: the right box lost step on %s\n", path);
                return 1;
            }
        }
    }
    const double smallStep = Median(small);
    const double bigStep = Median(big);
    std::printf("# %zu steps each; slowest small %.6f s, slowest big %.6f s\n", small.size(),
                *std::max_element(small.begin(), small.end()),
                *std::max_element(big.begin(), big.end()));
    Print("scroll_small_s", smallStep);
    Print("scroll_big_s", bigStep);
    Print("scroll_ratio", smallStep > 0 ? bigStep / smallStep : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "open" && argc == 3)
        return Open(argv[2]);
    if (mode == "options" && argc == 3)
        return Options(argv[2]);
    if (mode == "scroll" && argc == 4)
        return Scroll(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: window_bench open FILE | options FILE | scroll SMALL-FILE BIG-FILE\n");
    return 2;
}
