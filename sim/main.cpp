#include "LineLog.h"
#include "SimOptions.h"
#include "SimRunner.h"

#include <csignal>
#include <cstdio>

namespace {

void OnStop(int) {
    SimRunner::RequestStop();
}
void OnReload(int) {
    SimRunner::RequestReload();
}

// No SA_RESTART: a signal must wake the poll so the link is removed at once.
void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    Install(SIGINT, OnStop);
    Install(SIGTERM, OnStop);
    Install(SIGHUP, OnStop);
    Install(SIGUSR1, OnReload);
    std::signal(SIGPIPE, SIG_IGN); // a closed output must not kill us before cleanup

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const OptionsResult options = ParseOptions(args);
    if (options.help) {
        std::fputs(HelpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText().toUtf8().constData(), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "qx57-sim: %s\n(qx57-sim --help 显示用法)\n",
                     options.error.toUtf8().constData());
        return 2;
    }
    LineLog log(stdout);
    SimRunner runner(options.config, log);
    return runner.Run();
}
