"""A private X server for the benchmarks run by hand: Xvfb on a free display, a watch on the
top-level windows that it maps, and the few xdotool calls that find windows and act on them
as a user would (through the XTEST extension). Public tools only: Xvfb, xev, xdotool."""

import os
import queue
import subprocess
import threading
import time


class XSession:
    def __init__(self):
        self.display = None
        self._server = None
        self._watch = None
        self._maps = queue.Queue()

    def __enter__(self):
        for number in range(90, 140):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            server = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            display = f":{number}"
            for _ in range(100):
                if server.poll() is not None:
                    break
                if subprocess.run(["xdotool", "getmouselocation"], env=self.env(display),
                                  stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0:
                    self.display, self._server = display, server
                    self._start_watch()
                    return self
                time.sleep(0.05)
            server.kill()
            server.wait()
        raise RuntimeError("no X display could be started with Xvfb")

    def __exit__(self, *exc):
        for process in (self._watch, self._server):
            if process is not None:
                process.terminate()
                process.wait()

    def env(self, display=None, **extra):
        environment = dict(os.environ, DISPLAY=display or self.display, **extra)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            environment.pop(name, None)
        return environment

    # Every top-level window that the server maps is reported by xev, line by line, as it
    # happens; the reader notes the time each one arrived.
    def _start_watch(self):
        self._watch = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=self.env(),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)

        def read():
            for line in self._watch.stdout:
                if line.startswith("MapNotify event"):
                    self._maps.put(time.monotonic())

        threading.Thread(target=read, daemon=True).start()
        time.sleep(0.2)  # xev has selected the events

    def first_map_after(self, started, limit=30.0):
        """Monotonic time of the first window mapped after `started`."""
        deadline = time.monotonic() + limit
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no window was mapped")
            when = self._maps.get(timeout=left)
            if when >= started:
                return when

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                                text=True)
        return result.stdout.split() if result.returncode == 0 else []

    def wait_window(self, name_pattern, limit=60.0, alive=None):
        """The id of a visible window whose name matches, waited for."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", name_pattern)
            if found:
                return found[0]
            if alive is not None and not alive():
                raise RuntimeError("the program ended before its window " + name_pattern)
            time.sleep(0.05)
        raise TimeoutError("no window named " + name_pattern)

    def press(self, window, key):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", key)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        self.xdotool("click", "1")
