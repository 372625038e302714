#!/usr/bin/env python3
"""Cold start and memory: Tarnix Browser against GNOME Web, side by side.

Each run starts the browser on a fresh profile (a new data folder) under the
current display and times it from launch to its first shown page: a loopback
page that, once loaded, visible and past its first animation frame, asks the
server for "/loaded" (a page loaded in a hidden view does not count). Tarnix's
fresh profile has that page as its home page, so the time covers the shell
page's start, its first getInitial answer, its content area report and the
first tab's load; GNOME Web gets the address on its command line. After the
page, the memory of the browser's whole process tree (proportional set size,
so shared pages count once) is summed; GNOME Web's window is first given
Tarnix's default size, so that both pages cover the same pixels. Both and their
ratios are printed, with the goal beside each ratio.

The breakdown follows: Tarnix's start phases (from its "tarnix_browser::startup"
debug records, in ms after launch) and the memory of each process of each
tree (PSS and its anonymous part): the UI process, the shell's web and network
processes, the tabs' web and network processes, and the sandbox helpers. Last,
part by part, where each Tarnix tree is larger than GNOME Web's, naming the parts
GNOME Web has no counterpart for. A library's pages count shared among every
process that maps them, other programs' too: compare the figures of one run only.

  run.py <tarnix-browser> <cold_start_seed> [runs] [label=<older tarnix-browser> ...]

Older builds given as label=path run in the same rounds, so that a change's
before and after are measured side by side on the same loaded machine.

Run it under a display and a session bus (GNOME Web needs one), as `make bench`
does: xvfb-run -a dbus-run-session -- python3 run.py ...
"""

import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE = b"""<!doctype html><title>Loopback page</title><p>Cold start page.</p>
<script>
function shown() { requestAnimationFrame(() => fetch('/loaded?' + Date.now()).catch(() => {})); }
addEventListener('load', () => {
  if (document.visibilityState === 'visible') return shown();
  document.addEventListener('visibilitychange', function once() {
    if (document.visibilityState !== 'visible') return;
    document.removeEventListener('visibilitychange', once);
    shown();
  });
});
</script>"""

GOAL = 1.0  # no slower and no larger than GNOME Web
# Tarnix's default window size: GNOME Web's window is given the same once its page
# shows, so that both browsers' pages cover the same pixels when memory is measured.
WINDOW = (1280, 820)

# Tarnix's start phases in the order they happen, as its start-up records name them.
PHASES = ["process started", "toolkit ready", "store open", "shell view created", "window shown",
          "ad blocking ready", "data protection ready", "store loaded",
          "app built", "shell view mapped", "tab view created", "shell page loaded", "getInitial answered",
          "content area reported", "tab loaded"]


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.loaded = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/loaded"):
            self.server.loaded.set()
        body = PAGE if self.path.startswith("/page") else b"ok"
        self.send_response(200)
        self.send_header("Content-Type", "text/html" if body is PAGE else "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        if os.environ.get("BENCH_VERBOSE"):
            sys.stderr.write("server: " + format % args + "\n")


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def memory_kib(pid):
    """(PSS, anonymous PSS) of one process in KiB; (0, 0) once it is gone."""
    pss = anon = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Pss_Anon:"):
                    anon = int(line.split()[1])
    except OSError:
        pass
    return pss, anon


def started_at(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])
    except OSError:
        return 0


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def opens_under(pid, folder):
    """Whether the process holds a file open under `folder`."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(folder):
                    return True
            except OSError:
                continue
    except OSError:
        pass
    return False


ROLES = ["UI process", "shell web process", "shell network process", "tab web processes",
         "tab network processes", "sandbox helpers"]


def roles_of(root, shell_folder):
    """Each process of the tree under a role. The shell's web process is the first web
    process started (the shell view loads before any tab); its network process is the
    one holding the shell's data folder open (one network process may serve the tabs'
    sessions too: it counts here then). GNOME Web (no shell folder) has only tabs."""
    pids = descendants(root)
    web = sorted((p for p in pids if command_name(p).startswith("WebKitWebProces")), key=started_at)
    net = [p for p in pids if command_name(p).startswith("WebKitNetworkPr")]
    roles = {r: [] for r in ROLES}
    roles["UI process"].append(root)
    if shell_folder and web:
        roles["shell web process"].append(web.pop(0))
    roles["tab web processes"].extend(web)
    for p in net:
        shell = shell_folder and opens_under(p, shell_folder)
        roles["shell network process" if shell else "tab network processes"].append(p)
    placed = {p for ps in roles.values() for p in ps}
    roles["sandbox helpers"].extend(p for p in pids if p not in placed)
    return roles


def memory_by_role(root, shell_folder):
    """{role: (PSS, anonymous PSS, count)} in KiB, and the tree's total under "total"."""
    out = {}
    for role, pids in roles_of(root, shell_folder).items():
        sizes = [memory_kib(p) for p in pids]
        out[role] = (sum(s for s, _ in sizes), sum(a for _, a in sizes), len(pids))
    out["total"] = tuple(sum(v[i] for v in out.values()) for i in range(3))
    return out


def start_phases(log_path, launched_at):
    """{phase: ms after launch} of the first record of each start-up phase."""
    import datetime
    phases = {}
    try:
        with open(log_path, errors="replace") as f:
            for line in f:
                head, sep, phase = line.rstrip("\n").partition(" tarnix_browser::startup: ")
                if not sep or phase in phases:
                    continue
                stamp = datetime.datetime.strptime(head.split()[0], "%Y-%m-%dT%H:%M:%S.%fZ")
                stamp = stamp.replace(tzinfo=datetime.timezone.utc).timestamp()
                phases[phase] = (stamp - launched_at) * 1000
    except OSError:
        pass
    return phases


def windows_of(pid):
    """The shown X windows of the process `pid`."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                          capture_output=True, text=True).stdout.split()


def resize_windows(pid, width, height):
    """The windows of `pid` at `width` x `height` (without a window manager, none refuses)."""
    found = windows_of(pid)
    if not found:
        raise RuntimeError(f"process {pid} shows no window to resize")
    for window in found:
        subprocess.run(["xdotool", "windowsize", window, str(width), str(height)], check=True)


def window_size(pid):
    """(width, height) of the largest shown window of `pid`, or None."""
    sizes = []
    for window in windows_of(pid):
        shape = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())
        sizes.append((int(shape.get("WIDTH", 0)), int(shape.get("HEIGHT", 0))))
    return max(sizes, key=lambda s: s[0] * s[1], default=None)


def one_run(command, env, server, log_path, shell_folder=None, window=None, timeout=60.0):
    """(seconds to the shown page, memory by role, start phases, window size). With
    `window`, the browser's windows take that size once the page shows, before memory."""
    server.loaded.clear()
    out = open(log_path, "wb")
    err = None if os.environ.get("BENCH_VERBOSE") else subprocess.DEVNULL
    launched_at = time.time()
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=out, stderr=err, start_new_session=True)
    try:
        if not server.loaded.wait(timeout):
            raise RuntimeError(f"{command[0]} showed no loaded page within {timeout:.0f} s")
        elapsed = time.monotonic() - start
        if window:
            resize_windows(proc.pid, *window)
        time.sleep(3.0)  # let the processes settle after the page
        memory = memory_by_role(proc.pid, shell_folder)
        return elapsed, memory, start_phases(log_path, launched_at), window_size(proc.pid)
    finally:
        out.close()
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=15)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tarnix, seed = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    # Earlier builds to compare in the same run, as label=path (see the module's text).
    builds = {"Tarnix Browser": tarnix}
    for extra in sys.argv[4:]:
        label, _, path = extra.partition("=")
        builds[f"Tarnix {label}"] = os.path.abspath(path)
    epiphany = shutil.which("epiphany") or shutil.which("epiphany-browser")
    if not epiphany:
        sys.exit("GNOME Web is missing: run bench/cold_start/setup")
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        sys.exit("no display: run under xvfb-run")

    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/page"
    results = {name: [] for name in builds}
    results["GNOME Web"] = []
    for i in range(runs):
        for name in results:
            with tempfile.TemporaryDirectory(prefix="cold-start-") as profile:
                env = dict(os.environ, HOME=profile, XDG_DATA_HOME=f"{profile}/data",
                           XDG_CONFIG_HOME=f"{profile}/config", XDG_CACHE_HOME=f"{profile}/cache",
                           NO_AT_BRIDGE="1", GTK_A11Y="none")
                shell_folder, window = None, None
                if name in builds:
                    data = f"{profile}/tarnix"
                    subprocess.run([seed, data, url], check=True, env=env)
                    env["TARNIX_DATA_DIR"] = data
                    env["TARNIX_LOG"] = "warn,tarnix_browser::startup=debug"
                    env["NO_COLOR"] = "1"
                    shell_folder = f"{data}/shell/"
                    command = [builds[name]]
                else:
                    # GNOME Web's sandboxed web process cannot reach the session bus in a
                    # container and crashes at start; it runs unsandboxed here (Tarnix keeps
                    # its sandbox), which, if anything, favours GNOME Web.
                    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
                    command = [epiphany, f"--profile={profile}/epiphany", url]
                    window = WINDOW
                log_path = f"{profile}/output.log"
                results[name].append(one_run(command, env, server, log_path, shell_folder, window))

    def summary(name):
        times = [t for t, _, _, _ in results[name]]
        memory = [m["total"][0] for _, m, _, _ in results[name]]
        return statistics.median(times), statistics.median(memory)

    rows = {name: summary(name) for name in results}
    et, em = rows["GNOME Web"]
    print(f"cold start to the first shown page, median of {runs} runs, fresh profile each run")
    print(f"{'browser':<22}{'start (ms)':>12}{'memory (MiB)':>15}{'start ratio':>14}{'memory ratio':>14}")
    for name, (t, m) in rows.items():
        print(f"{name:<22}{t * 1000:>12.0f}{m / 1024:>15.1f}{t / et:>14.2f}{m / em:>14.2f}")
    print(f"(ratio: Tarnix / GNOME Web; goal <= {GOAL:.1f} on both)")
    sizes = {name: {w for *_, w in results[name]} for name in results}
    print("window when the memory was measured: " + ", ".join(
        f"{name} " + " or ".join(f"{w[0]}x{w[1]}" if w else "?" for w in sorted(s, key=str))
        for name, s in sizes.items()))

    for name in builds:
        print(f"\n{name}: start phases, ms after launch (median of {runs} runs)")
        phases = [p for _, _, p, _ in results[name]]
        previous = 0.0
        for phase in PHASES:
            seen = [p[phase] for p in phases if phase in p]
            if not seen:
                print(f"  {phase:<24}{'-':>8}")
                continue
            at = statistics.median(seen)
            print(f"  {phase:<24}{at:>8.0f}  ({at - previous:+.0f})")
            previous = at
        shown = rows[name][0] * 1000
        print(f"  {'page shown':<24}{shown:>8.0f}  ({shown - previous:+.0f}; GNOME Web: {et * 1000:.0f})")

    print(f"\nmemory by process, MiB PSS (anonymous) [processes], median of {runs} runs")
    print(f"{'process':<24}" + "".join(f"{name:>26}" for name in results))
    for role in ROLES + ["total"]:
        cells = []
        for name in results:
            values = [m[role] for _, m, _, _ in results[name]]
            pss = statistics.median(v[0] for v in values) / 1024
            anon = statistics.median(v[1] for v in values) / 1024
            count = max(v[2] for v in values)
            cells.append(f"{pss:7.1f} ({anon:6.1f}) [{count}]" if count else "-")
        print(f"{role:<24}" + "".join(f"{c:>26}" for c in cells))
    for name in builds:
        print()
        what_is_left(name, results[name], results["GNOME Web"])
    server.shutdown()


EXPLAINED = 1.3  # above this, the output says where the rest of the memory is

# Why a part of Tarnix's tree has no counterpart in GNOME Web's.
WHY = {
    "shell web process": "a process GNOME Web does not have: Tarnix's window controls are a web page "
                         "(the shell page) drawn by a web process of its own; GNOME Web's are GTK widgets "
                         "in its UI process",
    "sandbox helpers": "bubblewrap and D-Bus proxies of Tarnix's sandboxed web processes; GNOME Web runs "
                       "unsandboxed here",
}


def what_is_left(name, runs, peer_runs):
    """Where `name`'s tree is larger than GNOME Web's, part by part (medians), and the
    ratio without the parts GNOME Web has no counterpart for."""
    def median_pss(memory_runs, roles):
        return statistics.median(sum(m[r][0] for r in roles) for _, m, _, _ in memory_runs) / 1024

    # One network process may serve the shell and the tabs alike: they count together.
    parts = [("UI process", ["UI process"]), ("shell web process", ["shell web process"]),
             ("tab web processes", ["tab web processes"]),
             ("network processes", ["shell network process", "tab network processes"]),
             ("sandbox helpers", ["sandbox helpers"])]
    total, peer = median_pss(runs, ["total"]), median_pss(peer_runs, ["total"])
    ratio = total / peer
    verdict = "above" if ratio > EXPLAINED else "within"
    print(f"{name}: {total:.1f} MiB against GNOME Web's {peer:.1f}, {ratio:.2f}x ({verdict} {EXPLAINED}x; "
          f"goal <= {GOAL:.1f}); over GNOME Web, MiB PSS:")
    own = 0.0
    for label, roles in parts:
        mine, theirs = median_pss(runs, roles), median_pss(peer_runs, roles)
        why = WHY.get(label) if theirs == 0 and mine > 0 else None
        if why:
            own += mine
        print(f"  {label:<22}{mine - theirs:+8.1f}" + (f"  {why}" if why else ""))
    if own:
        print(f"  without the parts GNOME Web has no counterpart for: {total - own:.1f} MiB, "
              f"{(total - own) / peer:.2f}x (a lower bound: the library pages those processes share with "
              f"the others would count in full to the others)")


if __name__ == "__main__":
    main()
