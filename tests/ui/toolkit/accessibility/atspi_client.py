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

Every line on standard output is one JSON object; a failure is a line with
"error" and exit status 1."""
import json
import sys
import time

from gi.repository import Gio, GLib
import pyatspi

list_only = len(sys.argv) > 2 and sys.argv[1] == "--list"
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
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == app_name:
                return app
        time.sleep(0.1)
    fail("the program did not appear on the accessibility bus")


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


def main():
    enable_status()
    app = find_app()
    frame = frame_of(app)
    say({"kind": "app", "name": app.name, "role": app.getRoleName()})
    say({"kind": "frame", "name": frame.name, "role": frame.getRoleName(), "children": frame.childCount})
    say({"kind": "tree", "nodes": tree(frame)})
    if list_only:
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
