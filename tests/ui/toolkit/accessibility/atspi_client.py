#!/usr/bin/python3
"""An AT-SPI client for the accessibility tests: turns the session's
accessibility status on, finds the program by name, prints its window's tree
as JSON lines, then waits for the events that the test provokes:

  ready                 -> the test changes the status text and shows the hint
  (name and text events, a child added)
  sets the field's text through the editable-text interface, then moves the
  focus to it through the component interface
  (focus event) -> done

With --list before the name it only reads: the program, its window and
the window's tree, then ends.

With --play NAME before the program's name it plays the editor as a blind
user would, finding every place through the bus: turns the TIME knob with
one wheel notch over its read-out and waits until the read-out's new text
arrives as a name-change event, types NAME into the save box through the
editable-text interface, clicks the SAVE label, then prints the tree again.
The pointer is driven through the X server (xdotool).

Every line on standard output is one JSON object; a failure is a line with
"error" and exit status 1."""
import json
import subprocess
import sys
import time

from gi.repository import Gio, GLib
import pyatspi

list_only = len(sys.argv) > 2 and sys.argv[1] == "--list"
play_name = sys.argv[2] if len(sys.argv) > 3 and sys.argv[1] == "--play" else None
app_name = sys.argv[-1]
timeout_s = 20.0
events = []


def say(obj):
    print(json.dumps(obj), flush=True)


def fail(message):
    say({"error": message})
    sys.exit(1)


def enable_status():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def find_app():
    deadline = time.monotonic() + timeout_s
    seen = []
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        seen = []
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == app_name:
                return app
            seen.append(app.name if app is not None else None)
        time.sleep(0.1)
    fail("the program did not appear on the accessibility bus; there were " + json.dumps(seen))


def describe(node):
    states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    out = {"role": node.getRoleName(), "name": node.name, "states": states}
    try:
        text = node.queryText()
        out["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    out["extents"] = [ext.x, ext.y, ext.width, ext.height]
    out["interfaces"] = sorted(node.get_interfaces())
    return out


def frame_of(app):
    if app.childCount < 1:
        fail("the program has no window")
    return app.getChildAtIndex(0)


def tree(frame):
    return [describe(frame.getChildAtIndex(i)) for i in range(frame.childCount)]


def centre(node):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return ext.x + ext.width // 2, ext.y + ext.height // 2


def children(frame):
    return [frame.getChildAtIndex(i) for i in range(frame.childCount)]


def time_knob_readout(frame):
    """The knob's millisecond read-out: centred under a "TIME" caption (the
    echo panel's TIME has its read-out beside it)."""
    nodes = children(frame)
    captions = [n for n in nodes if n.name == "TIME"]
    readouts = [n for n in nodes if n.name.endswith(" ms")]
    pairs = [(centre(r)[1] - centre(c)[1], r) for c in captions for r in readouts
             if abs(centre(c)[0] - centre(r)[0]) <= 2 and centre(r)[1] > centre(c)[1]]
    if not pairs:
        fail("no TIME caption with a read-out under it")
    return min(pairs, key=lambda p: p[0])[1]


def named(frame, name, role=None):
    for n in children(frame):
        if (role is None or n.getRoleName() == role) and (name is None or n.name == name):
            return n
    fail("no node " + str(name) + " " + str(role))


def pointer(*args):
    subprocess.run(["xdotool", *args], check=True)


def play(frame):
    loop = GLib.MainLoop()
    readout = time_knob_readout(frame)
    before = readout.name
    step = {"phase": "wheel"}

    def wheel():
        x, y = centre(readout)
        say({"kind": "wheel", "readout": before, "at": [x, y]})
        pointer("mousemove", str(x), str(y), "click", "4")
        return False

    def on_event(event):
        t = str(event.type)
        if step["phase"] != "wheel" or not t.startswith("object:property-change:accessible-name"):
            return
        if readout.name == before:
            return
        say({"kind": "readout", "before": before, "after": readout.name,
             "source": event.source.name if event.source is not None else ""})
        step["phase"] = "save"
        GLib.idle_add(save)

    def save():
        field = named(frame, None, "entry")
        ok = field.queryEditableText().setTextContents(play_name)
        say({"kind": "set", "ok": bool(ok), "text": field.queryText().getText(0, -1)})
        x, y = centre(named(frame, "SAVE", "label"))
        pointer("mousemove", str(x), str(y), "click", "1")
        say({"kind": "saved", "at": [x, y]})
        GLib.timeout_add(1000, finish)
        return False

    def finish():
        say({"kind": "tree", "nodes": tree(frame)})
        say({"kind": "done"})
        loop.quit()
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name")
    GLib.timeout_add(int(timeout_s * 1000), lambda: fail("timed out in phase " + step["phase"]))
    # Listeners are registered with the registry asynchronously; give them a moment.
    GLib.timeout_add(300, wheel)
    loop.run()


def main():
    enable_status()
    app = find_app()
    frame = frame_of(app)
    say({"kind": "app", "name": app.name, "role": app.getRoleName()})
    say({"kind": "frame", "name": frame.name, "role": frame.getRoleName(), "children": frame.childCount})
    say({"kind": "tree", "nodes": tree(frame)})
    if list_only:
        return
    if play_name is not None:
        play(frame)
        return

    step = {"phase": "changes"}
    loop = GLib.MainLoop()

    def entry():
        for i in range(frame.childCount):
            c = frame.getChildAtIndex(i)
            if c.getRoleName() == "entry":
                return c
        fail("no entry")

    def on_event(event):
        name = event.source.name if event.source is not None else ""
        record = {"kind": "event", "type": str(event.type), "source": name, "detail1": event.detail1}
        if isinstance(event.any_data, str):
            record["data"] = event.any_data
        say(record)
        t = str(event.type)
        if step["phase"] == "changes":
            seen = step.setdefault("seen", set())
            if t.startswith("object:property-change:accessible-name"):
                seen.add("name")
            if t.startswith("object:children-changed:add"):
                seen.add("child")
            if {"name", "child"} <= seen:
                step["phase"] = "edit"
                GLib.idle_add(edit)
        elif step["phase"] == "focus" and t.startswith("object:state-changed:focused") and event.detail1 == 1:
            say({"kind": "tree", "nodes": tree(frame)})
            say({"kind": "done"})
            loop.quit()

    def edit():
        field = entry()
        ok = field.queryEditableText().setTextContents("My Preset")
        text = field.queryText()
        say({"kind": "set", "ok": bool(ok), "text": text.getText(0, -1), "caret": text.caretOffset,
             "selections": text.getNSelections()})
        selected = text.setSelection(0, 3, 9)
        say({"kind": "select", "ok": bool(selected), "selection": list(text.getSelection(0)),
             "caret": text.caretOffset})
        step["phase"] = "focus"
        say({"kind": "focus", "ok": bool(field.queryComponent().grabFocus())})
        return False

    for t in ["object:property-change:accessible-name", "object:text-changed", "object:children-changed",
              "object:state-changed:focused", "object:text-caret-moved"]:
        pyatspi.Registry.registerEventListener(on_event, t)

    def timed_out():
        fail("timed out in phase " + step["phase"])

    GLib.timeout_add(int(timeout_s * 1000), timed_out)
    # Listeners are registered with the registry asynchronously; give them a moment.
    GLib.timeout_add(300, lambda: say({"kind": "ready"}) or False)
    loop.run()


main()
