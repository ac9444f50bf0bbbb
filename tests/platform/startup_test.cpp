// Starting the system layer: with a display the program runs and ExitProcess ends it with its
// code, output flushed; without one (none named, or one that cannot be reached) it says so in one
// line on standard error and ends with exit code 0.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct ProbeRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

ProbeRun StartProbe(const QProcessEnvironment& environment) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(VYN_START_PROBE), {});
    EXPECT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    return {probe.exitCode(), probe.readAllStandardOutput(), probe.readAllStandardError()};
}

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

TEST(Startup, WithADisplayRunsAndExitProcessEndsWithItsCodeAndFlushes) {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const ProbeRun run = StartProbe(environment);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(run.out, "started\n");
}

TEST(Startup, WithoutADisplayOneLineOnStandardErrorAndExitCodeZero) {
    const ProbeRun run = StartProbe(WithoutDisplay());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vyn: no display to show the window on (DISPLAY is not set)\n");
}

TEST(Startup, ADisplayThatCannotBeReachedIsToldTheSameWay) {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert("DISPLAY", ":7391");  // no server there
    const ProbeRun run = StartProbe(environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.startsWith("vyn: no display to show the window on (")) << run.err.data();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.data();
}

TEST(Startup, APlatformThatDoesNotExistIsToldTheSameWay) {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    const ProbeRun run = StartProbe(environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.data();
}

}  // namespace
