#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives a test process an X server of its own while QUIRO_OWN_X_DISPLAY is
// set (ctest sets it for the editor tests), so that no editor test ever meets
// another test's windows, focus or pointer and the tests can run side by
// side. The server picks a free display number itself (-displayfd) and ends
// with the process, also when the process is killed. Without the variable,
// or when no server starts, the process keeps the display it was given.
class OwnXDisplay
{
public:
    OwnXDisplay()
    {
        const char* wanted = std::getenv ("QUIRO_OWN_X_DISPLAY");
        if (wanted == nullptr || *wanted == '\0' || *wanted == '0')
            return;

        int pipeEnds[2];
        if (pipe (pipeEnds) != 0)
            return;

        server = fork();
        if (server == 0)
            runServer (pipeEnds[1]);

        close (pipeEnds[1]);
        const auto number = readDisplayNumber (pipeEnds[0]);
        close (pipeEnds[0]);

        if (server > 0 && ! number.empty())
        {
            setenv ("DISPLAY", (":" + number).c_str(), 1);
            return;
        }

        std::fprintf (stderr, "No X server of its own (Xvfb did not start); keeping DISPLAY\n");
        stopServer();
    }

    ~OwnXDisplay() { stopServer(); }

    OwnXDisplay (const OwnXDisplay&) = delete;
    OwnXDisplay& operator= (const OwnXDisplay&) = delete;

private:
    [[noreturn]] static void runServer (int displayFd)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const int nowhere = open ("/dev/null", O_RDWR);
        dup2 (nowhere, STDIN_FILENO);
        dup2 (nowhere, STDOUT_FILENO);
        dup2 (nowhere, STDERR_FILENO);

        const auto fd = std::to_string (displayFd);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", static_cast<char*> (nullptr));
        _exit (127);
    }

    // Xvfb writes the number and a newline once it accepts connections.
    static std::string readDisplayNumber (int fd)
    {
        std::string number;
        pollfd waiting{fd, POLLIN, 0};
        char c = 0;
        while (poll (&waiting, 1, 10000) > 0 && read (fd, &c, 1) == 1 && c != '\n')
            number += c;
        return c == '\n' ? number : std::string();
    }

    void stopServer()
    {
        if (server <= 0)
            return;

        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
        server = -1;
    }

    pid_t server = -1;
};
