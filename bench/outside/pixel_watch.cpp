// quillmere-pixel-watch: what a rectangle of the X screen shows, read about
// every millisecond through X shared memory, for the outside benchmark.
//
//   quillmere-pixel-watch X Y WIDTH HEIGHT      (DISPLAY names the screen)
//
// Commands on standard input, one a line:
//   start   takes the rectangle as it is now, answers "ready T", then watches
//   end     stops watching and answers every change seen since "start", one
//           "change T HASH" a line, then "done N"
//   quit    ends the program
// T is CLOCK_MONOTONIC in seconds (the driver's clock), HASH the content's
// FNV-1a hash. The first change is the first frame that differs from the
// frame taken at "start"; the last one is the frame that stayed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

namespace {

double monotonic()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

uint64_t fnv1a(const unsigned char *data, size_t size)
{
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ULL;
    }
    return h;
}

struct Change {
    double t;
    uint64_t hash;
};

// A whole line from standard input when one is there (waits up to waitMs; -1 = forever).
bool readCommand(std::string &line, int waitMs)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0)
        return false;
    line.clear();
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n')
            return true;
        line += c;
    }
    line = "quit"; // standard input closed
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    const unsigned w = unsigned(atoi(argv[3])), h = unsigned(atoi(argv[4]));
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy || !XShmQueryExtension(dpy)) {
        fprintf(stderr, "pixel-watch: no X display with the shared memory extension\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    XShmSegmentInfo shm{};
    XImage *image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                                    nullptr, &shm, w, h);
    if (!image) {
        fprintf(stderr, "pixel-watch: no shared image\n");
        return 1;
    }
    const size_t size = size_t(image->bytes_per_line) * h;
    shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char *>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    if (shm.shmid < 0 || shm.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(dpy, &shm)) {
        fprintf(stderr, "pixel-watch: cannot attach shared memory\n");
        return 1;
    }
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
    const Window root = RootWindow(dpy, screen);
    auto grab = [&]() -> uint64_t {
        if (!XShmGetImage(dpy, root, image, x, y, AllPlanes))
            return 0;
        return fnv1a(reinterpret_cast<const unsigned char *>(image->data), size);
    };

    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string command;
    bool watching = false;
    uint64_t last = 0;
    std::vector<Change> changes;
    for (;;) {
        if (readCommand(command, watching ? 0 : -1)) {
            if (command == "start") {
                changes.clear();
                last = grab();
                watching = true;
                printf("ready %.6f\n", monotonic());
            } else if (command == "end") {
                watching = false;
                for (const Change &c : changes)
                    printf("change %.6f %016" PRIx64 "\n", c.t, c.hash);
                printf("done %zu\n", changes.size());
            } else if (command == "quit") {
                break;
            }
            continue;
        }
        const uint64_t now = grab();
        const double t = monotonic();
        if (now != last) {
            changes.push_back({t, now});
            last = now;
        }
        usleep(700); // with the read itself, about one frame a millisecond
    }
    XShmDetach(dpy, &shm);
    shmdt(shm.shmaddr);
    XDestroyImage(image);
    XCloseDisplay(dpy);
    return 0;
}
