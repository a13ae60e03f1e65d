/* A bare libmpv client over the OpenGL render API in a GLX window of 1920x1080: one warm engine
 * loads the clip again and again, a round for each line it reads from its input, and prints, one
 * line per round, the milliseconds from the loadfile command to the first frame of the file
 * rendered and swapped. It ends at the end of its input.
 * Usage: video_output_bare_client <clip> */
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <locale.h>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_wake = PTHREAD_COND_INITIALIZER;
static int g_pending = 0;

static void wake_up(void* data) {
    (void)data;
    pthread_mutex_lock(&g_lock);
    g_pending = 1;
    pthread_cond_signal(&g_wake);
    pthread_mutex_unlock(&g_lock);
}

/* Waits for the next render update or engine wakeup, at most 20 s; 0 when the time ran out. */
static int wait_for_wakeup(void) {
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 20;
    int ok = 1;
    pthread_mutex_lock(&g_lock);
    while (!g_pending && ok) ok = pthread_cond_timedwait(&g_wake, &g_lock, &until) == 0;
    g_pending = 0;
    pthread_mutex_unlock(&g_lock);
    return ok;
}

static void* proc_address(void* data, const char* name) {
    (void)data;
    return (void*)glXGetProcAddressARB((const GLubyte*)name);
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* The display width as the engine last reported it (observed, so no call waits for the core: the
 * core may be waiting for this thread to render). */
static int64_t g_width = 0;

static void drain_events(mpv_handle* mpv) {
    for (;;) {
        mpv_event* event = mpv_wait_event(mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) return;
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            mpv_event_property* p = event->data;
            g_width = p->format == MPV_FORMAT_INT64 ? *(int64_t*)p->data : 0;
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* clip = argv[1];
    setlocale(LC_NUMERIC, "C");

    Display* display = XOpenDisplay(NULL);
    if (!display) return 3;
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) return 3;
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes wa = {0};
    wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    Window window = XCreateWindow(display, root, 0, 0, 1920, 1080, 0, visual->depth, InputOutput,
                                  visual->visual, CWColormap, &wa);
    XMapWindow(display, window);
    GLXContext context = glXCreateContext(display, visual, NULL, True);
    glXMakeCurrent(display, window, context);

    mpv_handle* mpv = mpv_create();
    if (!mpv) return 4;
    mpv_set_option_string(mpv, "vo", "libmpv");
    mpv_set_option_string(mpv, "ao", "null");
    mpv_set_option_string(mpv, "hwdec", "auto");
    mpv_set_option_string(mpv, "idle", "yes");
    mpv_set_option_string(mpv, "pause", "yes");
    if (mpv_initialize(mpv) < 0) return 4;
    mpv_set_wakeup_callback(mpv, wake_up, NULL);
    mpv_observe_property(mpv, 1, "dwidth", MPV_FORMAT_INT64);

    mpv_opengl_init_params init = {proc_address, NULL};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, MPV_RENDER_API_TYPE_OPENGL},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                 {MPV_RENDER_PARAM_INVALID, NULL}};
    mpv_render_context* render = NULL;
    if (mpv_render_context_create(&render, mpv, params) < 0) return 5;
    mpv_render_context_set_update_callback(render, wake_up, NULL);

    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        const double start = now_ms();
        const char* load[] = {"loadfile", clip, "replace", NULL};
        mpv_command(mpv, load);
        double shown = -1, firstRender = -1;
        g_width = 0;
        while (shown < 0) {
            if (!wait_for_wakeup()) return 6;
            drain_events(mpv);
            if (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) {
                mpv_opengl_fbo fbo = {0, 1920, 1080, 0};
                int flip = 1;
                mpv_render_param frame[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                            {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                            {MPV_RENDER_PARAM_INVALID, NULL}};
                mpv_render_context_render(render, frame);
                glXSwapBuffers(display, window);
                mpv_render_context_report_swap(render);
                if (firstRender < 0) firstRender = now_ms() - start;
            }
            /* After a stop no frame comes until the new file's first one. */
            if (g_width > 0 && firstRender >= 0) shown = firstRender;
        }
        printf("%.3f\n", shown);
        fflush(stdout);
        const char* stop[] = {"stop", NULL};
        mpv_command(mpv, stop);
        while (mpv_wait_event(mpv, 5)->event_id != MPV_EVENT_IDLE) {
        }
    }

    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
    glXMakeCurrent(display, None, NULL);
    glXDestroyContext(display, context);
    XCloseDisplay(display);
    return 0;
}
