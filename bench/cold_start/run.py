#!/usr/bin/env python3
"""Cold start and memory: Tarnix Browser against GNOME Web, side by side.

Each run starts the browser on a fresh profile (a new data folder) under the
current display and times it from launch to its first loaded page: a loopback
page whose load event asks the server for "/loaded". Tarnix's fresh profile has
that page as its home page, so the time covers the shell page's start, its first
getInitial answer, its content area report and the first tab's load; GNOME Web
gets the address on its command line. After
the page, the memory of the browser's whole process tree (proportional set
size, so shared pages count once) is summed. Both and their ratios are printed.

  run.py <tarnix-browser> <cold_start_seed> [runs]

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
<script>addEventListener('load', () => { fetch('/loaded?' + Date.now()).catch(() => {}); });</script>"""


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


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            continue
    return total


def one_run(command, env, server, timeout=60.0):
    server.loaded.clear()
    start = time.monotonic()
    quiet = None if os.environ.get("BENCH_VERBOSE") else subprocess.DEVNULL
    proc = subprocess.Popen(command, env=env, stdout=quiet, stderr=quiet,
                            start_new_session=True)
    try:
        if not server.loaded.wait(timeout):
            raise RuntimeError(f"{command[0]} showed no loaded page within {timeout:.0f} s")
        elapsed = time.monotonic() - start
        time.sleep(3.0)  # let the processes settle after the page
        memory = pss_kib(descendants(proc.pid))
        return elapsed, memory
    finally:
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
    epiphany = shutil.which("epiphany") or shutil.which("epiphany-browser")
    if not epiphany:
        sys.exit("GNOME Web is missing: run bench/cold_start/setup")
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        sys.exit("no display: run under xvfb-run")

    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/page"
    results = {"Tarnix Browser": [], "GNOME Web": []}
    for i in range(runs):
        for name in results:
            with tempfile.TemporaryDirectory(prefix="cold-start-") as profile:
                env = dict(os.environ, HOME=profile, XDG_DATA_HOME=f"{profile}/data",
                           XDG_CONFIG_HOME=f"{profile}/config", XDG_CACHE_HOME=f"{profile}/cache",
                           NO_AT_BRIDGE="1", GTK_A11Y="none")
                if name == "Tarnix Browser":
                    data = f"{profile}/tarnix"
                    subprocess.run([seed, data, url], check=True, env=env)
                    env["TARNIX_DATA_DIR"] = data
                    command = [tarnix]
                else:
                    # GNOME Web's sandboxed web process cannot reach the session bus in a
                    # container and crashes at start; it runs unsandboxed here (Tarnix keeps
                    # its sandbox), which, if anything, favours GNOME Web.
                    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
                    command = [epiphany, f"--profile={profile}/epiphany", url]
                results[name].append(one_run(command, env, server))

    def summary(name):
        times = [t for t, _ in results[name]]
        memory = [m for _, m in results[name]]
        return statistics.median(times), statistics.median(memory)

    print(f"cold start to the first loaded page, median of {runs} runs, fresh profile each run")
    print(f"{'browser':<16}{'start (ms)':>12}{'memory (MiB)':>15}")
    rows = {name: summary(name) for name in results}
    for name, (t, m) in rows.items():
        print(f"{name:<16}{t * 1000:>12.0f}{m / 1024:>15.1f}")
    (tt, tm), (et, em) = rows["Tarnix Browser"], rows["GNOME Web"]
    print(f"{'ratio':<16}{tt / et:>12.2f}{tm / em:>15.2f}   (Tarnix / GNOME Web; below 1 is better)")
    server.shutdown()


if __name__ == "__main__":
    main()
