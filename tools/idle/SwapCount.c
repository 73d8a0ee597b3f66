/* Counts an OpenGL program's frames for tools/bench-editor-idle.sh: preloaded (LD_PRELOAD), it passes
   every glXSwapBuffers call on and adds one to a counter kept in the file SWAP_COUNT_FILE names,
   mapped into memory, so that the script reads the frames drawn so far at any time and a frame costs
   no system call. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static _Atomic long* counter;

__attribute__((constructor)) static void openCounter(void)
{
    const char* path = getenv("SWAP_COUNT_FILE");
    if (path == NULL)
        return;
    const int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return;
    if (ftruncate(fd, sizeof(long)) == 0)
    {
        void* mapped = mmap(NULL, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED)
            counter = mapped;
    }
    close(fd);
}

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    typedef void (*Swap)(Display*, GLXDrawable);
    static Swap real;
    if (real == NULL)
        real = (Swap)dlsym(RTLD_NEXT, "glXSwapBuffers");
    /* A host that loads OpenGL with dlopen keeps it out of the global scope. */
    if (real == NULL)
        real = (Swap)dlsym(dlopen("libGL.so.1", RTLD_LAZY), "glXSwapBuffers");
    if (counter != NULL)
        atomic_fetch_add(counter, 1);
    real(display, drawable);
}
