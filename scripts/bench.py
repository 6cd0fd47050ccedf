"""The benchmark: the server under Wine against a simulated wheel, QueueClient processes as the
drivers. Every figure stands beside a reference measured in the same run, because only ratios
hold on a shared machine. Prints one table; with --json FILE writes the figures as one flat
object (null where a figure could not be measured)."""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools", "wheel-sim"))

BIN = os.environ.get("QFW_BIN_DIR") or os.path.join(ROOT, "build", "windows", "bin")
# The harness finds its window driver where the benchmark finds the server.
os.environ["QFW_BIN_DIR"] = BIN

from server_fixture import INSTANCE_MUTEX  # noqa: E402
from wineenv import PRODUCT_KEY, WineEnv, wait_until  # noqa: E402
import wheel_sim  # noqa: E402
import windows  # noqa: E402

SERVER_EXE = "QuorvelFilterWheel.exe"
MAIN_WINDOW_CLASS = "QuorvelFilterWheelMainPanel"
# Generous: in a new prefix the first start of the server waits 10 s for Wine's RpcSs service.
STARTUP_LIMIT_S = 180
COM_NUMBER = 7
WP = (":WP#", 3)
INFO = (":DeviceInfo#", 13)
MIB = 1024 * 1024
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# A start-up on the stored port runs the probe tool twice: before the identification, and again
# when the port is reopened for serving.
PROBES_PER_START = 2
# The read time-out of a serving port, and the byte waits that one invalid reply of each fault
# costs the serial link: a silent wheel times out the first read and the completion read; a
# full-length reply with an end mark inside is judged at once.
SERVING_READ_TIMEOUT_S = 3.0
INVALID_REPLIES_TO_RESTART = 20
RESTART_FAULTS = {"garbage": 0, "silence": 2}
# Xvfb runs no window manager, and Wine waits up to 2 s for one to confirm that a managed window is
# withdrawn: every closed main window, the restart's among them, would pay that wait. Unmanaged
# windows are withdrawn at once.
X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"


class NotMeasured(Exception):
    """A figure that this run cannot produce, with the reason the table shows."""


# -- counts ---------------------------------------------------------------------------------------

class Counts:
    def __init__(self, quick):
        self.round_trips = 20 if quick else 500
        self.producers = 4
        self.per_producer = 50 if quick else 1000
        self.outstanding = 4
        self.idle_s = 3.0 if quick else 30.0
        self.wheel_direct = 20 if quick else 500


# -- Linux side of Wine processes -----------------------------------------------------------------

def _read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def linux_pids(env, exe_name):
    """The Linux processes that run `exe_name` in this environment's prefix."""
    marker = f"WINEPREFIX={env.prefix}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        cmdline = _read(f"/proc/{entry}/cmdline", "rb") or b""
        if exe_name.lower().encode() not in cmdline.lower():
            continue
        environ = _read(f"/proc/{entry}/environ", "rb") or b""
        if marker in environ.split(b"\0"):
            found.append(int(entry))
    return found


def wineserver_pid(env):
    st = os.stat(env.prefix)
    server_dir = f"server-{st.st_dev:x}-{st.st_ino:x}"
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        cmdline = _read(f"/proc/{entry}/cmdline", "rb") or b""
        if b"wineserver" not in cmdline.split(b"\0")[0]:
            continue
        try:
            if os.readlink(f"/proc/{entry}/cwd").endswith(server_dir):
                return int(entry)
        except OSError:
            continue
    raise NotMeasured("the prefix's wineserver was not found")


def cpu_seconds(pid):
    stat = _read(f"/proc/{pid}/stat")
    if stat is None:
        raise NotMeasured(f"process {pid} ended during the measurement")
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def linux_tasks(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return None


def rss_anon_mb(pid):
    status = _read(f"/proc/{pid}/status") or ""
    match = re.search(r"^RssAnon:\s+(\d+) kB", status, re.M)
    return int(match.group(1)) / 1024 if match else None


def the_linux_pid(env, exe_name, timeout=30):
    pids = wait_until(lambda: linux_pids(env, exe_name), timeout, what=f"the Linux process of {exe_name}")
    return pids[0]


def cpu_over_window(env, pid, seconds):
    """CPU seconds of the process and of the prefix's wineserver over `seconds` from now."""
    server = wineserver_pid(env)
    before = cpu_seconds(pid) + cpu_seconds(server)
    time.sleep(seconds)
    return cpu_seconds(pid) + cpu_seconds(server) - before


# -- the Wine environment -------------------------------------------------------------------------

def prepare_environment(env):
    """Windows withdrawn at once, so that the restart measures the server and not Wine's wait for a
    window manager."""
    env.reg_add(X11_DRIVER_KEY, "Managed", "N")


# -- Windows programs -----------------------------------------------------------------------------

def tool(name):
    path = os.path.join(BIN, name)
    if not os.path.exists(path):
        raise NotMeasured(f"{name} is not built (build the windows preset)")
    return path


def json_lines(text):
    lines = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("{"):
            lines.append(json.loads(line))
    return lines


def run_json(env, args, timeout=600):
    result = env.run(args, timeout=timeout)
    lines = json_lines(result.stdout)
    if result.returncode != 0 or not lines or "error" in lines[0]:
        raise NotMeasured(f"{os.path.basename(args[0])} failed (exit {result.returncode}): "
                          f"{(result.stdout + result.stderr).strip()[:200]}")
    return lines


def start_with_output(env, args):
    """A Windows program in the background whose standard output goes to a file."""
    out = tempfile.TemporaryFile()
    process = subprocess.Popen(["wine", *args], env=env.environ(), stdin=subprocess.DEVNULL,
                               stdout=out, stderr=subprocess.DEVNULL, start_new_session=True)
    return process, out


def finish_with_output(env, process, out, timeout):
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        env.stop(process)
        raise NotMeasured(f"{process.args[1]} did not end within {timeout} s")
    out.seek(0)
    text = out.read().decode("utf-8", errors="replace")
    out.close()
    return process.returncode, json_lines(text)


# -- the references -------------------------------------------------------------------------------

def measure_wheel_direct(env, port, counts, figures):
    for key, (command, length) in (("wheel_wp_ms", WP), ("wheel_info_ms", INFO)):
        result = run_json(env, [tool("WheelDirect.exe"), port.name, command, str(length), str(counts.wheel_direct)])[0]
        if result["replies_ok"] != counts.wheel_direct:
            raise NotMeasured(f"the wheel answered {command} right {result['replies_ok']} of "
                              f"{counts.wheel_direct} times")
        figures[key] = result["median_ms"]


def measure_bare_timer(env, kind, seconds):
    """CPU seconds of BenchTimer alone over `seconds`, and its tick report."""
    settle = 0.5
    process, out = start_with_output(env, [tool("BenchTimer.exe"), kind, f"{seconds + 2 * settle + 1:.1f}"])
    try:
        pid = the_linux_pid(env, "BenchTimer.exe")
        time.sleep(settle)
        cpu = cpu_over_window(env, pid, seconds)
    finally:
        code, lines = finish_with_output(env, process, out, seconds + 60)
    if code != 0 or not lines or "error" in lines[0]:
        raise NotMeasured(f"BenchTimer {kind} failed: {lines[0] if lines else code}")
    return cpu, lines[0]


def measure_probe(env, port):
    """The time of the probe runs that one start-up on the stored port contains."""
    probelix = tool("Probelix.exe")
    start = time.monotonic()
    for _ in range(PROBES_PER_START):
        result = env.run([probelix, "Serial", port.name], timeout=60)
        if result.returncode != 1:
            raise NotMeasured(f"Probelix did not find the wheel's port free (exit {result.returncode})")
    return time.monotonic() - start


# -- the server -----------------------------------------------------------------------------------

class Server:
    def __init__(self, env, port):
        self.env = env
        self.port = port
        self.process = None
        self.pid = None

    def prepare_profile(self):
        self.env.reset_profile()
        os.makedirs(self.env.app_data_folder, exist_ok=True)
        shutil.copyfile(tool("Probelix.exe"), os.path.join(self.env.app_data_folder, "Probelix.exe"))
        self.env.reg_add(PRODUCT_KEY, "CommunicationCOMPort", self.port.name)

    def ready(self):
        return self.env.reg_query(PRODUCT_KEY, "ServerReady") == "1"

    def start_and_wait_ready(self, timeout):
        """Seconds from the start to "ServerReady" = "1", and to the program's first log line."""
        start, started_at = time.monotonic(), time.time()
        self.process = self.env.start([tool(SERVER_EXE)])
        try:
            wait_until(lambda: self.ready() or self.process.poll() is not None, timeout, 0.05,
                       what='"ServerReady" = "1"')
        except AssertionError:
            raise NotMeasured(f'the server did not write "ServerReady" = "1" within {timeout} s: it does not '
                              f'serve the command queue yet; last log lines: {self.log_lines()[-3:]}')
        if self.process.poll() is not None:
            raise NotMeasured(f"the server ended with exit code {self.process.returncode} before it served; "
                              f"last log lines: {self.log_lines()[-3:]}")
        elapsed = time.monotonic() - start
        self.pid = the_linux_pid(self.env, SERVER_EXE)
        first_line = self.first_log_time()
        return elapsed, None if first_line is None else first_line - started_at

    def close(self, timeout=90):
        """Ends the server as a user does, by closing its main window, and waits until Wine has
        released its instance mutex, so that the next start is never taken for a second instance."""
        try:
            window = windows.find_window(self.env, class_name=MAIN_WINDOW_CLASS, timeout=timeout)
            if window is None:
                raise NotMeasured(f"the server showed no main window within {timeout} s")
            windows.close(self.env, window)
            try:
                code = self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                raise NotMeasured(f"the server did not end within {timeout} s of its main window's close")
            if code != 0:
                raise NotMeasured(f"the server ended with exit code {code} when its main window was closed")
        finally:
            # A server that did not end as asked must not serve on into the next start.
            self.stop()
        windows.wait_for_no_mutex(self.env, INSTANCE_MUTEX, timeout)

    def stop(self):
        if self.process is not None:
            self.env.stop(self.process)
            self.process = None

    def stats(self):
        stats = run_json(self.env, [tool("ProcStats.exe"), SERVER_EXE])[0]
        stats["linux_tasks"] = linux_tasks(self.pid)
        stats["rss_anon_mb"] = rss_anon_mb(self.pid)
        return stats

    def log_lines(self):
        folder = os.path.join(self.env.app_data_folder, "Logs")
        lines = []
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                lines += (_read(os.path.join(folder, name), "rb") or b"").decode("utf-8", "replace").splitlines()
        return lines

    def first_log_time(self):
        """The wall-clock time of the first log line (the log stamps local time to the millisecond)."""
        for line in self.log_lines():
            match = re.match(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.(\d{3}) ", line)
            if match:
                return time.mktime(time.strptime(match.group(1), "%Y-%m-%d %H:%M:%S")) + int(match.group(2)) / 1000
        return None

    def wait_for_tick_period(self, timeout):
        """The command timer logs its measured period once its first ticks have run: from then on
        the serving process has all its threads."""
        try:
            return wait_until(self.logged_tick_period_ms, timeout, 0.05, what='the "Command timer:" log line')
        except AssertionError:
            raise NotMeasured(f'the server logged no "Command timer:" line within {timeout} s; '
                              f'last log lines: {self.log_lines()[-3:]}')

    def logged_tick_period_ms(self):
        for line in self.log_lines():
            match = re.search(r"Command timer:.*?(\d+(?:\.\d+)?)\s*ms", line)
            if match:
                return float(match.group(1)), line.split("Command timer:", 1)[1].strip()
        return None


def queue_client():
    return tool("QueueClient.exe")


def load_args(count, outstanding, commands, times=False, timeout_ms=10000):
    command_list = ",".join(f"{command}={length}" for command, length in commands)
    args = [queue_client(), "load", "--count", str(count), "--outstanding", str(outstanding),
            "--commands", command_list, "--timeout-ms", str(timeout_ms)]
    return args + (["--times"] if times else [])


def measure_round_trips(env, counts, figures):
    for name, command in (("wp", WP), ("info", INFO)):
        lines = run_json(env, load_args(counts.round_trips, 1, [command], times=True))
        summary = lines[0]
        if summary["completed"] != counts.round_trips or summary["lost"] or summary["misplaced"]:
            raise NotMeasured(f"round trips of {command[0]}: {summary}")
        times = lines[1]["round_trip_ms"] if len(lines) > 1 else None
        figures[f"round_trip_{name}_median_ms"] = statistics.median(times) if times else summary["median_ms"]
        figures[f"round_trip_{name}_p99_ms"] = summary["p99_ms"]
        if name == "wp":
            figures["round_trip_wp_max_ms"] = max(times) if times else summary["max_ms"]


def measure_throughput(env, counts, figures):
    args = load_args(counts.per_producer, counts.outstanding, [WP, INFO])
    producers = [start_with_output(env, args) for _ in range(counts.producers)]
    start = time.monotonic()
    summaries = []
    for process, out in producers:
        code, lines = finish_with_output(env, process, out, 600)
        if not lines:
            raise NotMeasured(f"a producer ended with exit code {code} and no report")
        summaries.append(lines[0])
    wall_s = time.monotonic() - start
    completed = sum(s["completed"] for s in summaries)
    longest_s = max(s["elapsed_ms"] for s in summaries) / 1000 or wall_s
    figures["throughput_per_s"] = completed / longest_s
    figures["lost"] = sum(s["lost"] for s in summaries)
    figures["misplaced"] = sum(s["misplaced"] for s in summaries)


def restart_read_waits_s(fault_name):
    """The read time-outs that the 20 invalid replies of that fault cost the serial link."""
    return INVALID_REPLIES_TO_RESTART * RESTART_FAULTS[fault_name] * SERVING_READ_TIMEOUT_S


def start_in_fresh_profile(server):
    """Seconds from the start to "ServerReady" = "1", and to the first log line, in a fresh profile."""
    server.prepare_profile()
    return server.start_and_wait_ready(STARTUP_LIMIT_S)


def warm_up(server):
    """One start of the server that is not measured, up to its main window and a user's close,
    right before the starts that are: whatever a start does only once in an environment is then
    behind them, and so is Wine's start of its desktop process again, which ends after a few
    seconds without a window (while the references ran)."""
    elapsed, _ = start_in_fresh_profile(server)
    server.close()
    print(f"  the unmeasured start served after {elapsed:.2f} s", flush=True)


def measure_restart(env, server, wheel, fault_name, figures):
    """From the first invalid reply while serving to serving again on the stored port."""
    command, length = WP
    client, out = start_with_output(env, load_args(10 * INVALID_REPLIES_TO_RESTART, 1, [WP], timeout_ms=30000))
    wait_until(lambda: wheel.commands() and wheel.commands()[-1].text == command, 30, what="the client's commands")
    set_at = time.monotonic()
    if fault_name == "garbage":
        fault = wheel.garbage(b"1#" + b"#" * (length - 2), command=command, times=INVALID_REPLIES_TO_RESTART)
    else:
        fault = wheel.silence(command=command, times=INVALID_REPLIES_TO_RESTART)
    try:
        floor_waits = restart_read_waits_s(fault_name)
        wait_until(lambda: fault.remaining == 0, floor_waits + 120, what="20 invalid replies")
        first_invalid = next(c.time for c in wheel.commands() if c.time >= set_at and c.text == command)
        wait_until(lambda: any(c.text == INFO[0] and c.time > first_invalid for c in wheel.commands()),
                   120, what="the restart's identification")
        wait_until(server.ready, 120, 0.05, what='"ServerReady" = "1" after the restart')
        wait_until(lambda: sends_ok(env), 120, 0, what="a send after the restart")
        figures["restart_s"] = time.monotonic() - first_invalid
    finally:
        fault.clear()
        env.stop(client)
        out.close()


def sends_ok(env):
    result = env.run([queue_client(), "send", WP[0], str(WP[1]), "--timeout-ms", "2000"], timeout=60)
    lines = json_lines(result.stdout)
    return result.returncode == 0 and lines and re.fullmatch(r"\d\d#", lines[0].get("reply", ""))


# -- the run --------------------------------------------------------------------------------------

def run(args):
    counts = Counts(args.quick)
    figures, notes, stats, bare = {}, {}, {}, {}
    env = WineEnv(args.env)
    print(f"Booting the Wine environment in {env.dir} ...", flush=True)
    env.up(display=None)
    prepare_environment(env)
    port = env.com_port(COM_NUMBER)
    wheel = wheel_sim.Wheel(port.fd)
    server = Server(env, port)

    def step(keys, measure):
        try:
            measure()
            return True
        except (NotMeasured, AssertionError) as reason:
            for key in keys:
                notes.setdefault(key, str(reason))
            print(f"  not measured: {reason}", flush=True)
            return False

    serving = ["startup_s", "idle_cpu_s", "threads_start", "threads_end", "handles_start", "handles_end",
               "private_mb_start", "private_mb_end", "round_trip_wp_median_ms", "round_trip_wp_p99_ms",
               "round_trip_wp_max_ms", "round_trip_info_median_ms", "round_trip_info_p99_ms",
               "throughput_per_s", "lost", "misplaced", "throughput_limit_per_s", "restart_s"]
    floor = ["restart_floor_s", "restart_floor_startup_s"]
    try:
        print("References: the wheel without the server, the bare timers, the probe tool ...", flush=True)
        step(["wheel_wp_ms", "wheel_info_ms"], lambda: measure_wheel_direct(env, port, counts, figures))
        def bare_timers():
            figures["bare_timer_cpu_s"], bare["pool"] = measure_bare_timer(env, "pool", counts.idle_s)
            try:
                figures["bare_hires_timer_cpu_s"], bare["hires"] = measure_bare_timer(env, "hires", counts.idle_s)
            except NotMeasured as reason:
                notes["bare_hires_timer_cpu_s"] = str(reason)
        step(["bare_timer_cpu_s", "bare_hires_timer_cpu_s"], bare_timers)
        def probe():
            figures["probe_s"] = measure_probe(env, port)
        step(["probe_s"], probe)

        def restart_floor():
            figures["restart_floor_startup_s"], _ = start_in_fresh_profile(server)
            server.close()
            figures["restart_floor_s"] = restart_read_waits_s(args.restart_fault) + figures["restart_floor_startup_s"]

        def serve():
            figures["startup_s"], first_log_s = start_in_fresh_profile(server)
            if first_log_s is not None:
                notes["startup_first_log"] = f"first log line after {first_log_s:.2f} s"
            # "ServerReady" is written before the timers start: the process is complete, and its
            # first figures meaningful, only once the command timer has ticked and settled.
            server.wait_for_tick_period(30)
            print(f"  serving after {figures['startup_s']:.2f} s; idle for {counts.idle_s:.0f} s ...", flush=True)
            figures["idle_cpu_s"] = cpu_over_window(env, server.pid, counts.idle_s)
            stats["start"] = server.stats()
            print("  round trips ...", flush=True)
            step(["round_trip_wp_median_ms", "round_trip_wp_p99_ms", "round_trip_wp_max_ms",
                  "round_trip_info_median_ms", "round_trip_info_p99_ms"],
                 lambda: measure_round_trips(env, counts, figures))
            print("  throughput ...", flush=True)
            step(["throughput_per_s", "lost", "misplaced"], lambda: measure_throughput(env, counts, figures))
            stats["after_load"] = server.stats()
            step(["throughput_limit_per_s"], lambda: tick_limit(server, bare, figures, notes))
            print("  restart ...", flush=True)
            step(["restart_s"],
                 lambda: measure_restart(env, server, wheel, args.restart_fault, figures))
            stats["end"] = server.stats()
            process_figures(stats, figures, notes)
        print("Warming up: one start of the server, not measured ...", flush=True)
        if step(serving + floor, lambda: warm_up(server)):
            print("The server: a start-up of its own for the restart's floor ...", flush=True)
            step(floor, restart_floor)
            print("The server ...", flush=True)
            step(serving, serve)
    finally:
        server.stop()
        wheel.close()
        port.close()
        env.down()
    return figures, notes, stats


def tick_limit(server, bare, figures, notes):
    logged = server.logged_tick_period_ms()
    if logged:
        period, source = logged[0], f"the server's own: {logged[1]}"
    elif "pool" in bare:
        period, source = bare["pool"]["median_period_ms"], "BenchTimer pool's median period"
    else:
        raise NotMeasured("no tick period: neither the server's log nor BenchTimer gave one")
    if "wheel_wp_ms" not in figures or "wheel_info_ms" not in figures:
        raise NotMeasured("no wheel time to add to the tick period")
    wheel_ms = statistics.mean([figures["wheel_wp_ms"], figures["wheel_info_ms"]])
    figures["throughput_limit_per_s"] = 1000.0 / (period + wheel_ms)
    notes["tick_period"] = f"{period:.3f} ms ({source})"


def process_figures(stats, figures, notes):
    start, end, after_load = stats["start"], stats["end"], stats["after_load"]
    figures["threads_start"], figures["threads_end"] = start["threads"], end["threads"]
    if start["handles"] == 0 or end["handles"] == 0:
        for key in ("handles_start", "handles_end"):
            notes[key] = "not measurable under Wine: GetProcessHandleCount gives 0 for a live process"
    else:
        figures["handles_start"], figures["handles_end"] = start["handles"], end["handles"]
    if start["private_bytes"] == 0 or after_load["private_bytes"] == 0:
        for key in ("private_mb_start", "private_mb_end"):
            notes[key] = "not measurable under Wine: PrivateUsage reads 0"
    else:
        figures["private_mb_start"] = start["private_bytes"] / MIB
        figures["private_mb_end"] = after_load["private_bytes"] / MIB


# -- the table ------------------------------------------------------------------------------------

KEYS = ["round_trip_wp_median_ms", "round_trip_wp_p99_ms", "round_trip_wp_max_ms", "round_trip_info_median_ms",
        "round_trip_info_p99_ms", "wheel_wp_ms", "wheel_info_ms", "throughput_per_s", "lost", "misplaced",
        "throughput_limit_per_s", "idle_cpu_s", "bare_timer_cpu_s", "bare_hires_timer_cpu_s", "threads_start",
        "threads_end", "handles_start", "handles_end", "private_mb_start", "private_mb_end", "startup_s",
        "probe_s", "restart_s", "restart_floor_s", "restart_floor_startup_s"]


def rows(figures, notes, stats):
    f = figures.get

    def have(*keys):
        missing = [k for k in keys if f(k) is None]
        return None if missing else True

    def reason(*keys):
        return next((notes[k] for k in keys if k in notes), "not measured")

    def row(name, keys, value, reference, target, check):
        if have(*keys):
            return (name, value(), reference(), target, "met" if check() else "MISSED")
        try:
            shown = reference()
        except (TypeError, KeyError):
            shown = "-"
        return (name, "-", shown, target, reason(*keys))

    table = []
    # The server answers a client's ":DeviceInfo#" and then queues a ":FW1#" of its own, which the
    # next tick serves before the client's next command.
    for label, key, wheel_key, aside in (("WP", "wp", "wheel_wp_ms", ""),
                                         ("DeviceInfo", "info", "wheel_info_ms", ", then the server's :FW1#")):
        median, p99 = f"round_trip_{key}_median_ms", f"round_trip_{key}_p99_ms"
        table.append(row(f"round trip :{label}# median", [median, wheel_key], lambda m=median: f"{f(m):.2f} ms",
                         lambda w=wheel_key, a=aside: f"wheel {f(w):.2f} ms{a}", "<= wheel + 1.5 ms",
                         lambda m=median, w=wheel_key: f(m) <= f(w) + 1.5))
        table.append(row(f"round trip :{label}# p99", [p99, wheel_key], lambda p=p99: f"{f(p):.2f} ms",
                         lambda w=wheel_key, a=aside: f"wheel {f(w):.2f} ms{a}", "<= wheel + 5 ms",
                         lambda p=p99, w=wheel_key: f(p) <= f(w) + 5))
    if have("round_trip_wp_max_ms"):
        table.append(("round trip :WP# max", f"{f('round_trip_wp_max_ms'):.2f} ms", "-", "(information)", "-"))
    table.append(row("throughput", ["throughput_per_s", "throughput_limit_per_s", "lost", "misplaced"],
                     lambda: f"{f('throughput_per_s'):.0f}/s, lost {f('lost')}, misplaced {f('misplaced')}",
                     lambda: f"limit {f('throughput_limit_per_s'):.0f}/s (tick {notes.get('tick_period', '?')}); "
                     "the server adds a :FW1# to each :DeviceInfo#",
                     ">= 80 % of limit, 0 lost, 0 misplaced",
                     lambda: f("throughput_per_s") >= 0.8 * f("throughput_limit_per_s") and f("lost") == 0
                     and f("misplaced") == 0))
    table.append(row("idle CPU", ["idle_cpu_s", "bare_timer_cpu_s"], lambda: f"{f('idle_cpu_s'):.2f} s",
                     lambda: f"bare 1 ms timer {f('bare_timer_cpu_s'):.2f} s", "<= 1.25 x bare timer",
                     lambda: f("idle_cpu_s") <= 1.25 * f("bare_timer_cpu_s")))
    if have("bare_hires_timer_cpu_s"):
        table.append(("bare high-resolution timer CPU", f"{f('bare_hires_timer_cpu_s'):.2f} s", "-",
                      "(information)", "-"))
    table.append(row("threads", ["threads_start", "threads_end"], lambda: f"{f('threads_start')} -> {f('threads_end')}",
                     lambda: threads_reference(stats), "no growth", lambda: f("threads_end") <= f("threads_start")))
    table.append(row("handles", ["handles_start", "handles_end"], lambda: f"{f('handles_start')} -> {f('handles_end')}",
                     lambda: "-", "end within 2 of start", lambda: abs(f("handles_end") - f("handles_start")) <= 2))
    table.append(row("private bytes", ["private_mb_start", "private_mb_end"],
                     lambda: f"{f('private_mb_start'):.2f} -> {f('private_mb_end'):.2f} MB",
                     lambda: working_set(stats), "<= 10 MB, growth <= 1 MB",
                     lambda: max(f("private_mb_start"), f("private_mb_end")) <= 10
                     and f("private_mb_end") - f("private_mb_start") <= 1))
    if stats.get("start") and not have("private_mb_start"):
        table.append(("working set (not private bytes)", working_set(stats), rss_reference(stats),
                      "(information)", "-"))
    table.append(row("start-up (warm: after one unmeasured start)", ["startup_s", "probe_s"],
                     lambda: f"{f('startup_s'):.2f} s",
                     lambda: f"probe {f('probe_s'):.2f} s; {notes.get('startup_first_log', 'no log line')}",
                     "<= probe + 1 s",
                     lambda: f("startup_s") <= f("probe_s") + 1))
    table.append(row("restart", ["restart_s", "restart_floor_s", "restart_floor_startup_s"],
                     lambda: f"{f('restart_s'):.2f} s",
                     lambda: f"floor {f('restart_floor_s'):.2f} s: a warm start-up of its own "
                     f"{f('restart_floor_startup_s'):.2f} s + "
                     f"{f('restart_floor_s') - f('restart_floor_startup_s'):.0f} s of read time-outs",
                     "<= 1.5 x floor",
                     lambda: f("restart_s") <= 1.5 * f("restart_floor_s")))
    return table


def threads_reference(stats):
    start, end = stats.get("start"), stats.get("end")
    if not start or not end:
        return "-"
    return f"Linux tasks {start['linux_tasks']} -> {end['linux_tasks']}"


def working_set(stats):
    start, after = stats.get("start"), stats.get("after_load")
    if not start or not after:
        return "-"
    return f"working set {start['working_set'] / MIB:.1f} -> {after['working_set'] / MIB:.1f} MB"


def rss_reference(stats):
    start, after = stats.get("start", {}), stats.get("after_load", {})
    if start.get("rss_anon_mb") is None or after.get("rss_anon_mb") is None:
        return "-"
    return f"Linux RssAnon {start['rss_anon_mb']:.1f} -> {after['rss_anon_mb']:.1f} MB"


def print_table(table):
    """The table, with each reason a figure was not measured given once below it."""
    reasons = []
    verdicts = ("met", "MISSED", "-")
    for i, r in enumerate(table):
        if r[4] not in verdicts:
            if r[4] not in reasons:
                reasons.append(r[4])
            table[i] = (*r[:4], f"not measured ({reasons.index(r[4]) + 1})")
    headers = ("figure", "measured", "reference", "target", "met or missed")
    widths = [max(len(str(r[i])) for r in [headers, *table]) for i in range(len(headers))]
    for r in [headers, tuple("-" * w for w in widths), *table]:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(r, widths)).rstrip())
    for number, text in enumerate(reasons, 1):
        print(f"({number}) {text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--json", metavar="FILE", help="write the figures as one flat JSON object")
    parser.add_argument("--quick", action="store_true", help="much smaller counts and 3 s idle: a smoke run")
    parser.add_argument("--env", default=os.path.join(ROOT, "build", "bench-env"), help="Wine environment folder")
    parser.add_argument("--restart-fault", choices=sorted(RESTART_FAULTS), default="garbage",
                        help="how the wheel answers invalidly during the restart (default garbage)")
    args = parser.parse_args()

    figures, notes, stats = run(args)
    print()
    print_table(rows(figures, notes, stats))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({key: figures.get(key) for key in KEYS}, f, indent=1)
            f.write("\n")
    unmeasured = [key for key in KEYS if figures.get(key) is None and "under Wine" not in notes.get(key, "")]
    if unmeasured:
        print(f"\nNot measured: {', '.join(unmeasured)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
