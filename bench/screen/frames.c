/* Screen-frame watcher for the user-visible benchmark. Reads the whole screen
 * of the X server named by DISPLAY through MIT-SHM every FRAME_MS (default 10)
 * milliseconds and answers one command per line on standard input, one line
 * per answer on standard output, every time in Unix milliseconds:
 *
 *   launch <timeout> <quiet>
 *     "launch <first> <last> <frames> <red>": <first> is the first frame that
 *     shows the page's own colours (a board cell, the draw button), not a
 *     window background; <last> the last change before <quiet> ms without
 *     one; <red> the first frame with a patch of the window's red;
 *     "launch timeout" when no page showed within <timeout> ms.
 *   key <keysym> <any|yellow> <timeout> <window>
 *     sends the key through XTEST and answers "key <sent> <changed> <frames>":
 *     <changed> is the first frame after <sent> that differs (any: any pixel;
 *     yellow: the count of the page's yellow, which a spin tick leaves alone
 *     and a drawn number changes), <frames> the distinct frames seen in the
 *     <window> ms after that change (the reveal's animation, for one).
 *     "key timeout" when nothing changed.
 *   rate
 *     "rate <ms>": how long one read of the screen takes here, the finest
 *     step the other answers can have.
 *   quit
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

/* The page's opaque flat colours, drawn only by the page itself. */
#define BOARD_CELL 0x551324u
#define YELLOW 0xffda75u
/* The window's background, the same red as the page's own canvas. */
#define RED 0xbd2035u
/* A shown window: at least this many red pixels (a 200 × 100 patch). */
#define MIN_WINDOW_PIXELS 20000
/* Fewer pixels than this of the page's colours is not yet the page. */
#define MIN_PAGE_PIXELS 400

struct screen {
  Display* display;
  Window root;
  XImage* image;
  XShmSegmentInfo shm;
  int width, height;
};

struct frame {
  uint64_t hash;
  long board, yellow, red;
};

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
  if (ms <= 0) return;
  struct timespec ts = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&ts, NULL);
}

static int open_screen(struct screen* s) {
  s->display = XOpenDisplay(NULL);
  if (!s->display) return 0;
  int screen = DefaultScreen(s->display);
  s->root = RootWindow(s->display, screen);
  s->width = DisplayWidth(s->display, screen);
  s->height = DisplayHeight(s->display, screen);
  if (!XShmQueryExtension(s->display)) return 0;
  s->image = XShmCreateImage(s->display, DefaultVisual(s->display, screen),
                             DefaultDepth(s->display, screen), ZPixmap, NULL, &s->shm, s->width,
                             s->height);
  if (!s->image || s->image->bits_per_pixel != 32) return 0;
  s->shm.shmid =
      shmget(IPC_PRIVATE, (size_t)s->image->bytes_per_line * s->height, IPC_CREAT | 0600);
  if (s->shm.shmid < 0) return 0;
  s->shm.shmaddr = s->image->data = shmat(s->shm.shmid, NULL, 0);
  /* Marked for removal now, so the segment goes with this process however it ends. */
  shmctl(s->shm.shmid, IPC_RMID, NULL);
  s->shm.readOnly = False;
  if (!XShmAttach(s->display, &s->shm)) return 0;
  XSync(s->display, False);
  return 1;
}

static struct frame grab(struct screen* s) {
  struct frame f = {1469598103934665603ull, 0, 0, 0};
  XShmGetImage(s->display, s->root, s->image, 0, 0, AllPlanes);
  for (int y = 0; y < s->height; y++) {
    const uint32_t* row = (const uint32_t*)(s->image->data + (size_t)y * s->image->bytes_per_line);
    for (int x = 0; x < s->width; x++) {
      const uint32_t p = row[x] & 0xffffffu;
      f.hash = (f.hash ^ p) * 1099511628211ull;
      if (p == BOARD_CELL)
        f.board++;
      else if (p == YELLOW)
        f.yellow++;
      else if (p == RED)
        f.red++;
    }
  }
  return f;
}

static double frame_ms = 10;

/* Waits for the next poll slot after `from`, grabs, returns the grab's time. */
static double next(struct screen* s, double* slot, struct frame* f) {
  *slot += frame_ms;
  sleep_ms(*slot - now_ms());
  const double at = now_ms();
  *f = grab(s);
  if (at > *slot + frame_ms) *slot = at; /* fell behind: do not burst */
  return at;
}

static void launch(struct screen* s, double timeout, double quiet) {
  const double start = now_ms();
  double slot = start, first = 0, last = 0, red = 0;
  long frames = 0;
  struct frame seen = grab(s), f;
  for (;;) {
    const double at = next(s, &slot, &f);
    if (red == 0 && (f.red >= MIN_WINDOW_PIXELS || f.board + f.yellow >= MIN_PAGE_PIXELS)) red = at;
    if (first == 0) {
      if (f.board + f.yellow >= MIN_PAGE_PIXELS) {
        first = last = at;
        seen = f;
        frames = 1;
      } else if (at - start > timeout) {
        break;
      }
      continue;
    }
    if (f.hash != seen.hash) {
      last = at;
      seen = f;
      frames++;
    } else if (at - last >= quiet || at - start > timeout) {
      break;
    }
  }
  if (first == 0)
    printf("launch timeout\n");
  else
    printf("launch %.1f %.1f %ld %.1f\n", first, last, frames, red);
}

static void key(struct screen* s, const char* name, int yellow_only, double timeout,
                double window) {
  const KeySym sym = XStringToKeysym(name);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(s->display, sym);
  if (code == 0) {
    printf("key unknown %s\n", name);
    return;
  }
  const struct frame before = grab(s);
  XTestFakeKeyEvent(s->display, code, True, CurrentTime);
  XTestFakeKeyEvent(s->display, code, False, CurrentTime);
  XFlush(s->display);
  const double sent = now_ms();
  double slot = sent, changed = 0;
  struct frame f, seen = before;
  long frames = 0;
  for (;;) {
    const double at = next(s, &slot, &f);
    if (changed == 0) {
      const int differs = yellow_only ? labs(f.yellow - before.yellow) > 20 : f.hash != before.hash;
      if (differs) {
        changed = at;
        seen = f;
        frames = 1;
      } else if (at - sent > timeout) {
        break;
      }
      continue;
    }
    if (at - changed > window) break;
    if (f.hash != seen.hash) {
      seen = f;
      frames++;
    }
  }
  if (changed == 0)
    printf("key timeout\n");
  else
    printf("key %.1f %.1f %ld\n", sent, changed, frames);
}

int main(void) {
  const char* ms = getenv("FRAME_MS");
  if (ms && atof(ms) > 0) frame_ms = atof(ms);
  struct screen s = {0};
  if (!open_screen(&s)) {
    fprintf(stderr, "frames: cannot read the screen of DISPLAY=%s through MIT-SHM\n",
            getenv("DISPLAY"));
    return 1;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(s.display, &event, &error, &major, &minor)) {
    fprintf(stderr, "frames: the X server has no XTEST\n");
    return 1;
  }
  printf("ready %dx%d\n", s.width, s.height);
  fflush(stdout);
  char line[256], word[64], arg[64];
  while (fgets(line, sizeof line, stdin)) {
    double a = 0, b = 0;
    if (sscanf(line, "launch %lf %lf", &a, &b) == 2) {
      launch(&s, a, b);
    } else if (sscanf(line, "key %63s %63s %lf %lf", word, arg, &a, &b) == 4) {
      key(&s, word, strcmp(arg, "yellow") == 0, a, b);
    } else if (strncmp(line, "rate", 4) == 0) {
      const double start = now_ms();
      for (int i = 0; i < 20; i++) grab(&s);
      printf("rate %.1f\n", (now_ms() - start) / 20);
    } else if (strncmp(line, "quit", 4) == 0) {
      break;
    } else {
      printf("error unknown command\n");
    }
    fflush(stdout);
  }
  XShmDetach(s.display, &s.shm);
  shmdt(s.shm.shmaddr);
  XCloseDisplay(s.display);
  return 0;
}
