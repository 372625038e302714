#!/usr/bin/env python3
"""Tab switching and memory as tabs grow: Tarnix Browser against GNOME Web, in one run.

Every page is a solid colour of its own (loopback server, /<i>). The screen's
pixels are read straight from the X server (Xlib through ctypes), and keys are
sent through XTEST, as a user's key would come.

  switch  Tarnix starts with <tabs> restored tabs spread over <workspaces>
          workspaces; the active workspace's tabs are first visited once with
          Ctrl+Page Down (each a restored tab loading), then swept back with
          Ctrl+Page Up and <rounds> times there and back again (each a switch
          to a loaded tab; GNOME Web does not wrap at the last tab). Each switch is timed from the
          key press to the new tab's colour at a point of the content area.
          GNOME Web opens the same pages as the active workspace's and does the
          same switches. Median and 95th percentile, the ratio and the goal.
  memory  The process tree's memory (PSS) with 1, 10 and 50 loaded tabs (each
          visited once), in both browsers, and the cost of each further tab.
          Tarnix then waits for its idle timer (memory saver on, one minute) to
          put the tabs it does not show to sleep, and the tree is measured again:
          a sleeping tab must give its web view's memory back. It is measured once
          more after WebKit has ended the process it keeps for reuse per site.

  run.py switch <tarnix-browser> <tabs_seed> [tabs] [workspaces] [rounds]
  run.py memory <tarnix-browser> <tabs_seed> [counts, e.g. 1,10,50]

GNOME Web's window is resized to Tarnix's default window size, so that both
browsers' pages cover about the same number of pixels.

Run under a display and a session bus, as `make bench` does.
"""

import ctypes
import http.server
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cold_start"))
from run import ROLES, WINDOW, memory_by_role, resize_windows  # noqa: E402

FRAME_MS = 1000 / 60
CACHED_PROCESS_S = 300  # how long WebKitGTK keeps a web process whose last page went, for reuse


def colour(i):
    """Page i's colour as 0xRRGGBB, distinct for i < 512, 24 steps apart per channel."""
    return ((64 + (i % 8) * 24) << 16) | ((64 + (i // 8 % 8) * 24) << 8) | (64 + (i // 64 % 8) * 24)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)

    def base(self):
        return f"http://127.0.0.1:{self.server_address[1]}"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.strip("/").split("?")[0]
        i = int(name) if name.isdigit() else 0
        body = (f"<!doctype html><title>Tab {i}</title>"
                f"<style>html,body{{margin:0;height:100%;background:#{colour(i):06x}}}</style>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        pass


class Screen:
    """The X display: pixels of the root window, keys through XTEST."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self.width = self.x.XDisplayWidth(self.dpy, 0)
        self.height = self.x.XDisplayHeight(self.dpy, 0)

    def pixel(self, px, py):
        image = self.x.XGetImage(self.dpy, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return -1
        try:
            return self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        finally:
            self.x.XDestroyImage(image)

    def find(self, rgb, step=40):
        """A point showing `rgb` well inside the area that shows it, or None."""
        hits = [(px, py) for py in range(step // 2, self.height, step) for px in range(step // 2, self.width, step)
                if close(self.pixel(px, py), rgb)]
        if not hits:
            return None
        xs, ys = sorted(h[0] for h in hits), sorted(h[1] for h in hits)
        point = (xs[len(xs) // 2], ys[len(ys) // 2])
        return point if close(self.pixel(*point), rgb) else hits[len(hits) // 2]

    def move_pointer(self, px, py):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, px, py, 0)
        self.x.XSync(self.dpy, 0)

    def key(self, *names):
        codes = [self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(n.encode())) for n in names]
        for c in codes:
            self.xtst.XTestFakeKeyEvent(self.dpy, c, 1, 0)
        for c in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.dpy, c, 0, 0)
        self.x.XFlush(self.dpy)


def close(pixel, rgb, slack=8):
    return pixel >= 0 and all(abs((pixel >> s & 255) - (rgb >> s & 255)) <= slack for s in (0, 8, 16))


def wait_until(check, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.05)
    return False


class Browser:
    """One browser running on a fresh profile, shown with its first page."""

    def __init__(self, name, command, env, screen, first_colour, timeout=120.0):
        self.name, self.screen = name, screen
        self.profile_env = env
        self.proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                     stderr=None if os.environ.get("BENCH_VERBOSE") else subprocess.DEVNULL,
                                     start_new_session=True)
        self.point = None
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.point is None:
            time.sleep(0.25)
            self.point = screen.find(first_colour)
        if self.point is None:
            self.stop()
            raise RuntimeError(f"{name} showed no first page within {timeout:.0f} s")
        screen.move_pointer(*self.point)  # keys go where the pointer is without a window manager
        time.sleep(1.0)

    def switch(self, rgb, key="Next", timeout=30.0):
        """ms from the Ctrl+`key` press to `rgb` on screen, or None on a time-out."""
        start = time.perf_counter()
        self.screen.key("Control_L", key)
        end = start + timeout
        while time.perf_counter() < end:
            if close(self.screen.pixel(*self.point), rgb):
                return (time.perf_counter() - start) * 1000
        return None

    def resize(self, first_colour, width, height):
        """The window at `width` x `height`, its page's point found again."""
        resize_windows(self.proc.pid, width, height)
        time.sleep(1.0)
        self.point = self.screen.find(first_colour)
        if self.point is None:
            raise RuntimeError(f"{self.name} showed no page after the resize")
        self.screen.move_pointer(*self.point)
        time.sleep(0.5)

    def memory(self, shell_folder):
        return memory_by_role(self.proc.pid, shell_folder)

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(timeout=15)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()


def fresh_env(profile):
    return dict(os.environ, HOME=profile, XDG_DATA_HOME=f"{profile}/data", XDG_CONFIG_HOME=f"{profile}/config",
                XDG_CACHE_HOME=f"{profile}/cache", NO_AT_BRIDGE="1", GTK_A11Y="none")


def start_tarnix(tarnix, seed, profile, server, screen, tabs, workspaces, settings="{}"):
    env = fresh_env(profile)
    data = f"{profile}/tarnix"
    subprocess.run([seed, data, server.base(), str(tabs), str(workspaces), settings], check=True, env=env)
    env["TARNIX_DATA_DIR"] = data
    return Browser("Tarnix Browser", [tarnix], env, screen, colour(0)), f"{data}/shell/"


def start_epiphany(profile, server, screen, pages):
    """GNOME Web on the pages 0..pages-1, moved to the first; and the times of those switches."""
    epiphany = shutil.which("epiphany") or shutil.which("epiphany-browser")
    env = fresh_env(profile)
    # As in the cold-start comparison: its sandboxed web process cannot reach the bus here.
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    urls = [f"{server.base()}/{i}" for i in range(pages)]
    # It opens the command line's pages with the last one active.
    browser = Browser("GNOME Web", [epiphany, f"--profile={profile}/epiphany", *urls], env, screen, colour(pages - 1))
    try:
        browser.resize(colour(pages - 1), *WINDOW)
        return browser, sweep(browser, pages - 1, 0)
    except RuntimeError:
        browser.stop()
        raise


def sweep(browser, start, stop):
    """Ctrl+Page Down (or Up, going back) from tab `start` to tab `stop`, one tab at a
    time; the time of each switch. GNOME Web does not wrap at the ends, so neither do we."""
    key, step = ("Next", 1) if stop > start else ("Prior", -1)
    rng = random.Random(start * 1000 + stop)  # both browsers get the same pauses
    times = []
    for k in range(start + step, stop + step, step):
        ms = browser.switch(colour(k), key)
        if ms is None:
            raise RuntimeError(f"{browser.name}: tab {k} never showed its colour")
        times.append(ms)
        # A pause of another length after each switch: after a fixed one every press falls
        # at the same point of the toolkit's frame cycle, and the wait for the next frame
        # is that point's each time instead of a user's, anywhere in the cycle.
        time.sleep(0.05 + rng.uniform(0, FRAME_MS / 1000))
    return times


def p95(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def switch_bench(tarnix, seed, tabs, workspaces, rounds):
    screen, server = Screen(), Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    active = len([i for i in range(tabs) if i * workspaces // tabs == 0])  # the first workspace's tabs
    results = {}
    # A browser's last processes may still write to the profile as it is removed.
    with tempfile.TemporaryDirectory(prefix="tab-switch-", ignore_cleanup_errors=True) as profile:
        for name in ("Tarnix Browser", "GNOME Web"):
            first, loaded = [], []
            if name == "GNOME Web":
                # Its command line's tabs all load at the start; getting to the first visits each once.
                browser, loaded = start_epiphany(f"{profile}/e", server, screen, active)
            else:
                browser, _ = start_tarnix(tarnix, seed, f"{profile}/t", server, screen, tabs, workspaces)
            try:
                if name != "GNOME Web":
                    first = sweep(browser, 0, active - 1)
                    loaded = sweep(browser, active - 1, 0)  # the way back is to loaded tabs
                for _ in range(rounds):
                    loaded += sweep(browser, 0, active - 1) + sweep(browser, active - 1, 0)
                results[name] = (first, loaded)
            finally:
                browser.stop()
    server.shutdown()

    print("tab switching, Ctrl+Page Down (Up, going back) to the new tab's pixels on screen, ms")
    print(f"Tarnix: {tabs} restored tabs over {workspaces} workspaces, switching among the active workspace's "
          f"{active}; GNOME Web: the same {active} pages")
    print(f"{'switch':<30}{'browser':<18}{'median':>9}{'p95':>9}{'n':>6}")
    for label, index in (("first visit (restored tab)", 0), ("to a loaded tab", 1)):
        for name, data in results.items():
            values = data[index]
            if not values:
                print(f"{label:<30}{name:<18}{'-':>9}{'-':>9}{0:>6}  (its command line's tabs load at start)")
                continue
            print(f"{label:<30}{name:<18}{statistics.median(values):>9.1f}{p95(values):>9.1f}{len(values):>6}")
    t, e = (statistics.median(results[n][1]) for n in ("Tarnix Browser", "GNOME Web"))
    tp, ep = (p95(results[n][1]) for n in ("Tarnix Browser", "GNOME Web"))
    print(f"to a loaded tab: Tarnix / GNOME Web {t / e:.2f}x at the median, {tp / ep:.2f}x at p95 "
          f"(goal: median <= {FRAME_MS:.1f} ms [{'met' if t <= FRAME_MS else 'not met'}] "
          f"and ratio < 1.0 [{'met' if t < e else 'not met'}])")


def settle_memory(browser, shell_folder, pause=3.0):
    time.sleep(pause)
    return browser.memory(shell_folder)


def web_processes(memory):
    return memory["tab web processes"]


def memory_bench(tarnix, seed, counts):
    screen, server = Screen(), Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Memory saver on, one minute: the idle timer's second pass (two minutes after the
    # start) sleeps every tab not shown that was last used before the first.
    settings = '{"memorySaverEnabled": true, "memorySaverMinutes": 1}'
    rows = {"Tarnix Browser": {}, "GNOME Web": {}}
    asleep = None
    with tempfile.TemporaryDirectory(prefix="tab-memory-", ignore_cleanup_errors=True) as profile:
        for n in counts:
            browser, shell = start_tarnix(tarnix, seed, f"{profile}/t{n}", server, screen, n, 1, settings)
            started = time.monotonic()
            try:
                if n > 1:
                    sweep(browser, 0, n - 1)
                    sweep(browser, n - 1, 0)
                rows["Tarnix Browser"][n] = settle_memory(browser, shell)
                if n == max(counts) and n > 1:
                    # The idle timer passes each minute from the start; the tabs used since the
                    # start sleep at the second pass or the third.
                    before = web_processes(rows["Tarnix Browser"][n])
                    after = browser.memory(shell)
                    while time.monotonic() - started < 200 and web_processes(after)[0] > before[0] / 2:
                        after = settle_memory(browser, shell, 5)
                    after = settle_memory(browser, shell)
                    # WebKit keeps the last process of each site a while after its last page
                    # goes (five minutes on GTK): measured again once it has let that go.
                    slept_at = time.monotonic()
                    later = after
                    while time.monotonic() - slept_at < CACHED_PROCESS_S + 60 and web_processes(later)[2] > 1:
                        later = settle_memory(browser, shell, 10)
                    asleep = (n, after, later, time.monotonic() - slept_at)
            finally:
                browser.stop()
            browser, _ = start_epiphany(f"{profile}/e{n}", server, screen, n)
            try:
                rows["GNOME Web"][n] = settle_memory(browser, None)
            finally:
                browser.stop()
    server.shutdown()

    mib = lambda kib: kib / 1024  # noqa: E731
    print("memory as tabs grow: the whole process tree, MiB PSS (anonymous) [processes]; each tab visited once")
    print(f"{'loaded tabs':<14}" + "".join(f"{name:>30}" for name in rows))
    for n in counts:
        cells = [f"{mib(m[n]['total'][0]):8.1f} ({mib(m[n]['total'][1]):7.1f}) [{m[n]['total'][2]}]"
                 for m in rows.values()]
        print(f"{n:<14}" + "".join(f"{c:>30}" for c in cells))
    lo, hi = min(counts), max(counts)
    cost = {name: (m[hi]["total"][0] - m[lo]["total"][0]) / (hi - lo) for name, m in rows.items()}
    ratio = cost["Tarnix Browser"] / cost["GNOME Web"] if cost["GNOME Web"] > 0 else float("inf")
    print(f"each further tab ({lo} -> {hi}): Tarnix {mib(cost['Tarnix Browser']):.1f} MiB, "
          f"GNOME Web {mib(cost['GNOME Web']):.1f} MiB, ratio {ratio:.2f} (goal: <= 1.0)")
    print(f"where each further tab goes ({lo} -> {hi}), MiB PSS per tab")
    print(f"  {'process':<24}" + "".join(f"{name:>16}" for name in rows))
    for role in ROLES:
        cells = [(m[hi][role][0] - m[lo][role][0]) / (hi - lo) for m in rows.values()]
        print(f"  {role:<24}" + "".join(f"{mib(c):>16.1f}" for c in cells))
    if asleep:
        n, after, later, waited = asleep
        before = rows["Tarnix Browser"][n]
        freed = before["total"][0] - after["total"][0]
        slept = n - 1
        left = (after["total"][0] - rows["Tarnix Browser"][lo]["total"][0]) / slept
        print(f"after the idle timer slept {slept} of the {n} tabs: {mib(after['total'][0]):.1f} MiB "
              f"[{after['total'][2]} processes], tab web processes {mib(after['tab web processes'][0]):.1f} MiB "
              f"[{after['tab web processes'][2]}]; freed {mib(freed):.1f} MiB, "
              f"{mib(freed) / slept:.1f} MiB per sleeping tab; a sleeping tab still costs {mib(left):.1f} MiB "
              f"over {lo} tab (goal: next to nothing; "
              f"{'its web view memory was freed' if freed > 0 else 'NOT freed'})")
        cached = after["tab web processes"][2] - later["tab web processes"][2]
        left = (later["total"][0] - rows["Tarnix Browser"][lo]["total"][0]) / slept
        print(f"  of those, {after['tab web processes'][2] - 1} tab web processes beyond the shown tab's; "
              f"{waited:.0f} s later {cached} of them had ended (WebKit keeps one process per site "
              f"{CACHED_PROCESS_S // 60} minutes for reuse): {mib(later['total'][0]):.1f} MiB "
              f"[{later['total'][2]} processes], a sleeping tab then costs {mib(left):.1f} MiB over {lo} tab")
        moved = [f"{role} {mib(later[role][0] - after[role][0]):+.1f}" for role in ROLES
                 if abs(later[role][0] - after[role][0]) >= 1024]
        print(f"  what changed meanwhile, MiB PSS: {', '.join(moved) or 'nothing above 1 MiB'}")


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("switch", "memory"):
        sys.exit(__doc__)
    if not os.environ.get("DISPLAY"):
        sys.exit("no X display: run under xvfb-run")
    if not (shutil.which("epiphany") or shutil.which("epiphany-browser")):
        sys.exit("GNOME Web is missing: run bench/cold_start/setup")
    tarnix, seed = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    rest = sys.argv[4:]
    if sys.argv[1] == "switch":
        tabs = int(rest[0]) if len(rest) > 0 else 200
        workspaces = int(rest[1]) if len(rest) > 1 else 4
        rounds = int(rest[2]) if len(rest) > 2 else 2
        switch_bench(tarnix, seed, tabs, workspaces, rounds)
    else:
        counts = [int(c) for c in (rest[0] if rest else "1,10,50").split(",")]
        memory_bench(tarnix, seed, counts)


if __name__ == "__main__":
    main()
