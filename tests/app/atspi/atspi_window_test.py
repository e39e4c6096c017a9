#!/usr/bin/python3
"""The window as a screen reader meets it: through the real AT-SPI bus, not Qt's own tree.

    atspi_window_test.py <atspi-window-program> <en|ja>

Starts Xvfb, then itself again inside a private session bus (dbus-run-session), where the bus
activates AT-SPI's own bus and registry as a desktop session would. There the window program
(the main window with recorded disks) runs on the X server with Qt's AT-SPI bridge forced on,
and pyatspi walks its tree and types into it:

  - every finding's name says its severity (the icon that shows it is hidden);
  - no name or description carries the typesetter's invisible marks (U+2060, U+200B);
  - every button can be told apart by its name or its description;
  - every gauge has a value, in numbers and in words;
  - Japanese names use Japanese punctuation;
  - Tab to a summary row and Space moves the focus to that disk's card, scrolled into view;
  - Tab on to that card's trend plot, and Left there announces the point before the newest.

Exits 77 (skipped) only when no X server can be started. Every wait polls for its condition.
"""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
INNER = "QWK_ATSPI_INNER"


def wait_until(condition, seconds, step=0.1):
    """Polls the condition until it holds (returns its value) or the time is up (None)."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        pump(step)


def pump(seconds):
    """Lets pyatspi's main loop deliver what arrived (events, replies) for a while."""
    try:
        from gi.repository import GLib
    except ImportError:
        time.sleep(seconds)
        return
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.01)


# ---------------------------------------------------------------- outside the session bus


def start_x_server(directory):
    """Starts Xvfb on a free display; returns (process, display) or (None, reason)."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        return None, "Xvfb is not installed (scripts/setup installs xvfb)"
    read_end, write_end = os.pipe()
    log = open(os.path.join(directory, "xvfb.log"), "wb")
    try:
        process = subprocess.Popen(
            [xvfb, "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=log, stderr=log)
    except OSError as error:
        return None, f"Xvfb could not be started: {error}"
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        process.kill()
        process.wait()
        with open(os.path.join(directory, "xvfb.log"), "rb") as f:
            return None, "Xvfb started no display: " + f.read().decode(errors="replace")[-500:]
    return process, ":" + number.strip().decode()


def outer(program, language):
    dbus_run_session = shutil.which("dbus-run-session")
    if not dbus_run_session:
        print("FAIL: dbus-run-session is missing; run scripts/setup (package dbus)")
        return 1
    with tempfile.TemporaryDirectory(prefix="qw-atspi-") as directory:
        server, display = start_x_server(directory)
        if server is None:
            print(f"SKIP: no X server for the accessibility test: {display}")
            return SKIP
        try:
            env = dict(os.environ)
            env.pop("WAYLAND_DISPLAY", None)
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            env.pop("AT_SPI_BUS_ADDRESS", None)
            runtime = os.path.join(directory, "runtime")
            os.mkdir(runtime, 0o700)
            env.update({
                INNER: "1",
                "DISPLAY": display,
                # Nothing of the person's own desktop: settings, autostart, history.
                "HOME": directory,
                "XDG_RUNTIME_DIR": runtime,
                "XDG_CONFIG_HOME": os.path.join(directory, "config"),
                "XDG_DATA_HOME": os.path.join(directory, "data"),
                "XDG_STATE_HOME": os.path.join(directory, "state"),
                "XDG_CACHE_HOME": os.path.join(directory, "cache"),
            })
            # The session bus inherits DISPLAY, and with it AT-SPI's registry, which types the
            # keys the test sends through the X server's XTEST extension.
            return subprocess.call(
                [dbus_run_session, "--", sys.executable, os.path.abspath(__file__), program,
                 language], env=env, timeout=110)
        except subprocess.TimeoutExpired:
            print("FAIL: the accessibility test took longer than 110 s")
            return 1
        finally:
            server.terminate()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


# ---------------------------------------------------------------- inside the session bus


class Node:
    """One accessible object as read once from the bus."""

    def __init__(self, accessible, parent, pyatspi):
        self.accessible = accessible
        self.parent = parent
        self.role = accessible.getRole()
        self.role_name = accessible.getRoleName()
        self.name = accessible.name or ""
        self.description = accessible.description or ""
        states = accessible.getState()
        self.visible = states.contains(pyatspi.STATE_VISIBLE)
        self.focusable = states.contains(pyatspi.STATE_FOCUSABLE)
        self.children = []

    def ancestors(self):
        node = self.parent
        while node is not None:
            yield node
            node = node.parent

    def path(self):
        parts = [f"{n.role_name}:{n.name[:30]!r}" for n in reversed(list(self.ancestors()))]
        return " / ".join(parts + [f"{self.role_name}:{self.name[:40]!r}"])


def read_tree(root, pyatspi):
    """Every node under root, depth first, each knowing its parent and its children."""
    nodes = []

    def visit(accessible, parent, depth):
        if depth > 64:
            raise RuntimeError("the accessible tree is deeper than 64")
        node = Node(accessible, parent, pyatspi)
        nodes.append(node)
        if parent is not None:
            parent.children.append(node)
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            if child is not None:
                visit(child, node, depth + 1)

    visit(root, None, 0)
    return nodes


MARKS = ("\u2060", "\u200b")
# What gettext answers for a key it has no text for: the key itself, "a11y.gauge.value".
CATALOG_KEY = re.compile(r"^[a-z][a-zA-Z0-9]*(\.[a-zA-Z0-9]+)+$")
CJK = re.compile(r"[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]")
# English punctuation in a Japanese sentence: a comma or full stop after Japanese text, or one
# followed by a space (", " and ". " are how English joins what Japanese joins with 、 and 。).
ENGLISH_PUNCTUATION = re.compile(r"[\u3040-\u30ff\u3400-\u9fff][,.]|[,.] ")


def stripped(text):
    for mark in MARKS:
        text = text.replace(mark, "")
    return text


class Check:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition


def findings_in(nodes, headings):
    """The texts standing under a findings or notes heading, in the window's order."""
    found = []
    for node in nodes:
        after_heading = False
        for child in node.children:
            if child.role_name == "label" and child.name in headings:
                after_heading = True
                continue
            if after_heading and child.children:
                found.extend(d for d in descend(child) if d.role_name == "label" and d.visible)
            elif child.role_name == "label":
                after_heading = False
    return found


def descend(node):
    for child in node.children:
        yield child
        yield from descend(child)


def focused(nodes, pyatspi):
    """The node among the focusable ones that has the focus now, asked of the bus afresh."""
    for node in nodes:
        if node.focusable and node.accessible.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def inner(program, language):
    try:
        import pyatspi
        from gi.repository import Atspi
    except ImportError as error:
        print(f"FAIL: pyatspi is missing ({error}); run scripts/setup (python3-pyatspi)")
        return 1

    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "LANGUAGE": language,
        "LANG": "ja_JP.UTF-8" if language == "ja" else "en_US.UTF-8",
        "LC_ALL": "",
    })
    started = time.monotonic()
    window = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, text=True)
    check = Check()
    try:
        ready, _, _ = select.select([window.stdout], [], [], 45)
        line = window.stdout.readline() if ready else ""
        if not line:
            print(f"FAIL: the window program printed nothing within 45 s (exit {window.poll()})")
            return 1
        manifest = json.loads(line)
        expected_findings = manifest["findings"]
        titles = manifest["titles"]
        headings = set(manifest["headings"])
        print(f"window shown with {len(titles)} disks and {len(expected_findings)} findings "
              f"after {time.monotonic() - started:.1f} s (machine loaded; not a speed figure)")

        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == window.pid:
                    return app
            return None

        app = wait_until(application, 30)
        if app is None:
            print("FAIL: the window never reached the accessibility bus "
                  f"({desktop.childCount} applications there)")
            return 1
        # Ask the application every time: a cached state would lag behind the focus.
        Atspi.Accessible.set_cache_mask(app, Atspi.Cache.NONE)

        # The cards are built a moment after the scan; wait until every finding is there.
        tree = []

        def whole_tree():
            tree[:] = read_tree(app, pyatspi)
            return len(findings_in(tree, headings)) >= len(expected_findings)

        if not wait_until(whole_tree, 30, step=0.5):
            check.expect(False, f"{len(findings_in(tree, headings))} findings on the bus, "
                                f"{len(expected_findings)} expected")
        print(f"{len(tree)} accessible objects read")

        # Findings: each says its severity.
        shown_findings = findings_in(tree, headings)
        check.expect(len(shown_findings) == len(expected_findings),
                     f"{len(shown_findings)} findings on the bus, {len(expected_findings)} made")
        for severity, words in expected_findings:
            matches = [n for n in shown_findings if stripped(words) in n.name]
            if check.expect(matches, f"no finding named with {words!r}"):
                check.expect(all(severity in n.name for n in matches),
                             f"finding without its severity {severity!r}: "
                             f"{[n.name for n in matches]}")

        # No typesetting marks anywhere a reader speaks from, and no text the catalog lacks
        # (its key said instead) or left unfilled.
        for node in tree:
            for what, text in (("name", node.name), ("description", node.description)):
                check.expect(not any(mark in text for mark in MARKS),
                             f"invisible mark in the {what} {text!r} of {node.path()}")
                check.expect("%@" not in text and not CATALOG_KEY.match(text),
                             f"untranslated {what} {text!r} of {node.path()}")

        # Buttons told apart.
        buttons = [n for n in tree if n.role_name == "push button" and n.visible]
        check.expect(len(buttons) >= len(titles), f"only {len(buttons)} buttons")
        seen = {}
        for button in buttons:
            check.expect(button.name.strip(), f"a button without a name: {button.path()}")
            key = (button.name, button.description)
            check.expect(key not in seen,
                         f"two buttons read alike: {key!r} ({button.path()} and {seen.get(key)})")
            seen.setdefault(key, button.path())

        # Gauges carry a value, in numbers and in words.
        gauges = [n for n in tree if n.role_name == "progress bar"]
        check.expect(gauges, "no gauge on the bus")
        for gauge in gauges:
            value = gauge.accessible.queryValue()
            current, low, high = value.currentValue, value.minimumValue, value.maximumValue
            check.expect(low <= current <= high and high > low,
                         f"gauge {gauge.path()} value {current} outside {low}..{high}")
            check.expect(re.search(r"\d", gauge.description),
                         f"gauge {gauge.path()} says no value in words: {gauge.description!r}")
            check.expect(gauge.name.strip(), f"gauge without a name: {gauge.path()}")

        # Japanese names use Japanese punctuation.
        if language == "ja":
            japanese = 0
            for node in tree:
                for text in (node.name, node.description):
                    if CJK.search(text):
                        japanese += 1
                        check.expect(not ENGLISH_PUNCTUATION.search(text),
                                     f"English punctuation in {text!r} ({node.path()})")
            check.expect(japanese > len(titles), f"only {japanese} Japanese names: not Japanese?")

        # Tab to the summary row of the last disk with trend plots, Space, and the focus is on
        # that disk's card; Tab on to its first plot, and the arrow keys there announce the point.
        with_plots = [t for t in titles if titles.count(t) == 1 and any(
            n.role_name == "chart" for c in tree if c.role_name == "panel" and c.name == t
            for n in descend(c))]
        if not check.expect(with_plots, "no card with a trend plot on the bus"):
            with_plots = titles
        target = with_plots[-1]
        renamed = []
        listener = Atspi.EventListener.new(
            lambda event: renamed.append((event.source, event.source.name or "")))
        listener.register("object:property-change:accessible-name")
        if focus_after_keys(tree, target, pyatspi, check):
            arrows_in_plot(tree, target, renamed, pyatspi, check)
        listener.deregister("object:property-change:accessible-name")
    finally:
        window.terminate()
        try:
            window.wait(10)
        except subprocess.TimeoutExpired:
            window.kill()
            window.wait()

    print(f"finished after {time.monotonic() - started:.1f} s (machine loaded)")
    for failure in check.failures:
        print("FAIL:", failure)
    if not check.failures:
        print(f"PASS ({language})")
    return 1 if check.failures else 0


def press(key, pyatspi):
    """Types one key through AT-SPI's registry (XTEST underneath), as an assistive tool does."""
    keysym = {"Tab": 0xFF09, "space": 0x20, "Left": 0xFF51}[key]
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def focus_after_keys(tree, title, pyatspi, check):
    focusable = [n for n in tree if n.focusable]
    rows = [n for n in tree if n.role_name == "push button" and n.name.startswith(title)
            and n.description]
    if not check.expect(len(rows) == 1, f"{len(rows)} summary rows named {title!r}"):
        return
    row = rows[0]
    # Whatever the window focused first, Tab reaches the row within as many presses as there
    # are focusable objects.
    if not check.expect(wait_until(lambda: focused(focusable, pyatspi), 20),
                        "nothing in the window has the keyboard focus"):
        return
    for _ in range(len(focusable) + 1):
        now = focused(focusable, pyatspi)
        if now is not None and now.accessible == row.accessible:
            break
        press("Tab", pyatspi)
        wait_until(lambda: focused(focusable, pyatspi) not in (None, now), 10)
    else:
        check.expect(False, f"Tab never reached the summary row {title!r}")
        return
    print(f"Tab reached the summary row {row.name!r}")
    press("space", pyatspi)

    def on_card():
        node = focused(focusable, pyatspi)
        if node is None or node.accessible == row.accessible:
            return None
        return node

    node = wait_until(on_card, 20)
    if not check.expect(node is not None, "Space left the focus on the summary row"):
        return
    in_card = any(a.name == title and a.role_name != "push button" for a in node.ancestors())
    check.expect(in_card and node.name == title,
                 f"after Space the focus is on {node.path()}, not the heading of {title!r}")
    # The view scrolls to the card (smoothly, so it takes a moment): the heading comes into the
    # window, not only the focus to an object thousands of pixels below it.
    frame = next((a for a in node.ancestors() if a.role_name == "frame"), None)
    if check.expect(frame is not None, f"no window above {node.path()}"):
        def extents():
            box = node.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            window = frame.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return box, window

        def inside():
            box, window = extents()
            return window.y <= box.y and box.y + box.height <= window.y + window.height

        if not wait_until(inside, 20):
            box, window = extents()
            check.expect(False, f"the focused heading at y={box.y} stays outside the window "
                                f"{window.y}..{window.y + window.height}")
    print(f"Space moved the focus to {node.path()}")
    return in_card and node.name == title


def arrows_in_plot(tree, title, renamed, pyatspi, check):
    """From the card's heading, Tab reaches the card's first plot; Left says the point before."""
    focusable = [n for n in tree if n.focusable]
    card = next(n for n in tree if n.name == title and n.role_name == "panel")
    plots = [n for n in descend(card) if n.role_name == "chart"]
    if not check.expect(plots, f"no trend plot in the card of {title!r}"):
        return
    for _ in range(len(focusable) + 1):
        now = focused(focusable, pyatspi)
        if now is not None and now.role_name == "chart":
            break
        press("Tab", pyatspi)
        wait_until(lambda: focused(focusable, pyatspi) not in (None, now), 10)
    else:
        check.expect(False, f"Tab never reached a trend plot after the heading of {title!r}")
        return
    plot = now
    check.expect(plot.accessible in [p.accessible for p in plots],
                 f"Tab went from the heading of {title!r} to a plot of another card")
    # The plot's own name is its title; with the focus it also says the newest point.
    newest = wait_until(lambda: plot.accessible.name != plot.name and plot.accessible.name, 10)
    if not check.expect(newest, f"the focused plot {plot.name!r} names no point"):
        return
    del renamed[:]
    press("Left", pyatspi)

    def announced():
        return next((name for source, name in renamed
                     if source == plot.accessible and name not in ("", newest)), None)

    before = wait_until(announced, 10)
    if check.expect(before, f"Left in the plot {plot.name!r} sent no name change: a screen "
                            f"reader announces nothing (the name stays {newest!r})"):
        check.expect(before.startswith(plot.name),
                     f"the point's name {before!r} does not start with the plot's {plot.name!r}")
        print(f"Left in the plot announced {before!r}")


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("en", "ja"):
        print(__doc__)
        return 2
    program, language = sys.argv[1], sys.argv[2]
    if os.environ.get(INNER) == "1":
        return inner(program, language)
    return outer(program, language)


if __name__ == "__main__":
    sys.exit(main())
